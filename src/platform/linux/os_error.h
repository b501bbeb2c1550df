#pragma once

#include <cerrno>
#include <concepts>
#include <string>

#include "base/result.h"

namespace kvaro::platform {

/// "No such file or directory (os error 2)", with its code.
[[nodiscard]] std::unexpected<Error> os_error(int number = errno);

/// Makes a call that answers -1 and sets errno, again if a signal interrupts it.
template <std::invocable Call>
Result<std::invoke_result_t<Call>> system_call(Call call) {
    while (true) {
        if (const auto result = call(); result != -1)
            return result;
        if (errno != EINTR)
            return os_error();
    }
}

/// `TRY(check(::unlink(path)));` for a call that never blocks on anything that a signal could interrupt.
inline Result<void> check(int result) {
    if (result == -1)
        return os_error();
    return {};
}

/// `text` as the system takes it. Fails if it holds NUL, where the system would cut it short.
Result<const char*> c_string(const std::string& text);
Result<const char*> c_string(std::string&&) = delete;

}  // namespace kvaro::platform
