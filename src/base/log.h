#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace kvaro {

enum class Console { Output, Error };

/// Writes one whole line, never mixed with another thread's.
void print_line(Console console, std::string_view line);
/// The same line in parts, which a long line is spared being copied to join.
void print_line(Console console, std::initializer_list<std::string_view> parts);

/// Like print_line, but line breaks inside `text` become blanks, so that outside text cannot forge a line.
void log_line(Console console, std::string text);

/// Diagnostics begin with their component in brackets: `log_info("[Kvaro] Build mode: {}", mode)`.
template <class... Args>
void log_info(fmt::format_string<Args...> format, Args&&... args) {
    log_line(Console::Output, fmt::format(format, std::forward<Args>(args)...));
}

template <class... Args>
void log_error(fmt::format_string<Args...> format, Args&&... args) {
    log_line(Console::Error, fmt::format(format, std::forward<Args>(args)...));
}

/// An optional value as log lines show it: `None`, `Some("text")` or `Some(42)`.
std::string describe_optional(const std::optional<std::string>& text);
std::string describe_optional(std::optional<std::int64_t> number);

/// For a broken promise of our own code, never for bad input.
[[noreturn]] void panic(std::string_view reason);

}  // namespace kvaro
