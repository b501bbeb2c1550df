/*
 * Writes whole lines to the console and shapes values for them. Logged text first loses its line
 * breaks, then takes the same path as plain lines, which ends in a flush.
 */
#include "base/log.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "base/text.h"

namespace kvaro {

void print_line(Console console, std::string_view line) {
    print_line(console, {line});
}

void print_line(Console console, std::initializer_list<std::string_view> parts) {
    // One mutex serves both streams, so lines stay whole even where the two share a terminal.
    static std::mutex mutex;
    std::FILE* stream = console == Console::Output ? stdout : stderr;
    const std::scoped_lock lock(mutex);
    // A console that has gone away is no reason to stop.
    for (const auto part : parts)
        (void)std::fwrite(part.data(), 1, part.size(), stream);
    (void)std::fputc('\n', stream);
    (void)std::fflush(stream);
}

void log_line(Console console, std::string text) {
    std::ranges::replace_if(text, [](char c) { return c == '\n' || c == '\r'; }, ' ');
    print_line(console, text);
}

std::string describe_optional(const std::optional<std::string>& text) {
    // Quoting escapes line breaks, so they show as \n instead of turning into blanks in log_line.
    return text ? fmt::format("Some({})", quote_for_message(*text)) : "None";
}

std::string describe_optional(std::optional<std::int64_t> number) {
    return number ? fmt::format("Some({})", *number) : "None";
}

void panic(std::string_view reason) {
    // The line is flushed before abort, which need not flush anything itself.
    log_error("[Kvaro] ❌ {}", reason);
    std::abort();
}

}  // namespace kvaro
