#pragma once

#include <charconv>
#include <concepts>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Text is UTF-8, and a "character" is a code point. Views that are returned point into the argument.

namespace kvaro {

inline constexpr char32_t replacement_character = 0xFFFD;

bool is_valid_utf8(std::string_view text);

/// Each maximal invalid sequence becomes one U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

/// Converts from a charset such as "iso-8859-1". One that is unknown counts as UTF-8.
std::string decode_charset(std::string_view bytes, const std::string& charset);

/// A surrogate or a value beyond U+10FFFF is written as U+FFFD.
void append_utf8(std::string& text, char32_t character);

struct CodePoint {
    /// U+FFFD for an invalid sequence.
    char32_t value = 0;
    std::string_view bytes;
};

/// The code point that `text` starts with; it has no bytes when `text` is empty.
CodePoint first_code_point(std::string_view text);

/// Walks a text: `for (auto [value, bytes] : CodePoints(text))`.
class CodePoints {
public:
    explicit CodePoints(std::string_view text) : rest_(text), current_(first_code_point(text)) {}

    CodePoints begin() const { return *this; }
    static std::default_sentinel_t end() { return {}; }

    CodePoint operator*() const { return current_; }
    CodePoints& operator++() { return *this = CodePoints(rest_.substr(current_.bytes.size())); }
    bool operator==(std::default_sentinel_t) const { return rest_.empty(); }

private:
    std::string_view rest_;
    CodePoint current_;
};

std::size_t count_characters(std::string_view text);
std::string_view first_characters(std::string_view text, std::size_t count);

/// The longest start of `text` that fits in `limit` bytes and splits no character.
std::string_view cut_to_bytes(std::string_view text, std::size_t limit);

/// `text` between double quotes, with anything that would not show plainly escaped.
std::string quote_for_message(std::string_view text);

/// `text` as one word that a POSIX shell takes literally.
std::string quote_for_shell(std::string_view text);

/// Unicode's White_Space, which is what trimming and `split_whitespace` go by.
bool is_whitespace(char32_t character);
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);
bool is_blank(std::string_view text);

/// The full Unicode mapping, the same in every locale.
std::string to_lower(std::string_view text);
std::string to_ascii_lower(std::string_view text);
bool equals_ignoring_ascii_case(std::string_view left, std::string_view right);

/// Keeps empty fields, so there is always at least one.
std::vector<std::string_view> split(std::string_view text, std::string_view separator);
std::vector<std::string_view> split(std::string_view text, char separator);

/// What stands before and after the first `separator`.
std::optional<std::pair<std::string_view, std::string_view>> split_once(std::string_view text,
                                                                        std::string_view separator);
std::optional<std::pair<std::string_view, std::string_view>> split_once(std::string_view text, char separator);

/// The words of `text`; none is empty.
std::vector<std::string_view> split_whitespace(std::string_view text);

/// Lines end in LF or CRLF. A final line ending starts no further line.
std::vector<std::string_view> lines(std::string_view text);

template <std::ranges::input_range Range = std::initializer_list<std::string_view>>
std::string join(Range&& items, std::string_view separator) {
    std::string joined;
    std::string_view pending;
    for (const auto& item : items) {
        joined += std::exchange(pending, separator);
        joined += item;
    }
    return joined;
}

/// An empty `from` matches nothing.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

std::optional<std::string_view> strip_prefix(std::string_view text, std::string_view prefix);
std::optional<std::string_view> strip_suffix(std::string_view text, std::string_view suffix);
std::string_view strip_bom(std::string_view text);

/// The whole of `text` as a number that fits `T`: an optional sign, then digits only.
template <std::integral T>
std::optional<T> parse_integer(std::string_view text, int base = 10) {
    if (text.starts_with('+') && !text.starts_with("+-"))
        text.remove_prefix(1);
    T value{};
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, base);
    if (error != std::errc{} || stop != end)
        return std::nullopt;
    return value;
}

}  // namespace kvaro
