#include "platform/system.h"

#include <fmt/core.h>
#include <sys/utsname.h>

#include "base/text.h"

namespace kvaro::platform {

std::string describe_system() {
    utsname system{};
    if (::uname(&system) == -1)
        return "linux";
    return fmt::format("Linux ({})", to_valid_utf8(system.release));
}

}  // namespace kvaro::platform
