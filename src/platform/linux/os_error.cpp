#include "platform/linux/os_error.h"

#include <cstring>

namespace kvaro::platform {

std::unexpected<Error> os_error(int number) {
    // Unlike strerror, this is safe on any thread and stays English when the window's toolkit sets a locale.
    const char* description = ::strerrordesc_np(number);
    return fail(Error{fmt::format("{} (os error {})", description ? description : "Unknown error", number),
                      static_cast<std::errc>(number)});
}

Result<const char*> c_string(const std::string& text) {
    if (text.contains('\0'))
        return os_error(EINVAL);
    return text.c_str();
}

}  // namespace kvaro::platform
