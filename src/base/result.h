#pragma once

#include <expected>
#include <string>
#include <system_error>
#include <utility>

#include <fmt/core.h>

namespace kvaro {

/// A failure as the user will read it.
struct Error {
    std::string text;
    /// Set when the system reported the failure, for callers that treat "not found" or "exists" specially.
    std::errc code{};

    bool operator==(const Error&) const = default;
};

template <class T>
using Result = std::expected<T, Error>;

/// `return fail("Account not found: {}", id);`
template <class... Args>
[[nodiscard]] std::unexpected<Error> fail(fmt::format_string<Args...> format, Args&&... args) {
    return std::unexpected(Error{fmt::format(format, std::forward<Args>(args)...)});
}

[[nodiscard]] inline std::unexpected<Error> fail(Error error) {
    return std::unexpected(std::move(error));
}

namespace detail {

inline std::unexpected<Error> pass_on(Error&& cause) {
    return std::unexpected(std::move(cause));
}

template <class... Args>
std::unexpected<Error> pass_on(Error&& cause, fmt::format_string<const Args&..., const std::string&> format,
                               const Args&... args) {
    return std::unexpected(Error{fmt::format(format, args..., std::as_const(cause.text)), cause.code});
}

template <class T>
T take_value(Result<T>&& result) {
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

}  // namespace detail
}  // namespace kvaro

template <>
struct fmt::formatter<kvaro::Error> {
    static constexpr auto parse(format_parse_context& context) { return context.begin(); }
    static auto format(const kvaro::Error& error, format_context& context) {
        return fmt::format_to(context.out(), "{}", error.text);
    }
};

/// Gives the value of a Result, or returns its error from the enclosing function.
///
/// With a format, the error is reworded and becomes the last placeholder:
///
///     auto text = TRY(platform::read_text(path));
///     TRY(platform::save_file(path, token), "Failed to write token for {}: {}", email);
///
/// Keep it out of braced initialisers: GCC does not destroy the members built before an early return.
#define TRY(expression, ...) KVARO_TRY(KVARO_JOIN(tried_, __COUNTER__), (expression)__VA_OPT__(, ) __VA_ARGS__)

#define KVARO_TRY(result, expression, ...)                                                         \
    ({                                                                                             \
        auto result = expression;                                                                  \
        if (!result) [[unlikely]]                                                                  \
            return ::kvaro::detail::pass_on(std::move(result.error()) __VA_OPT__(, ) __VA_ARGS__); \
        ::kvaro::detail::take_value(std::move(result));                                            \
    })
#define KVARO_JOIN(a, b) KVARO_JOIN_EXPANDED(a, b)
#define KVARO_JOIN_EXPANDED(a, b) a##b
