/*
 * Decodes, repairs, cuts and searches UTF-8 text without keeping state between calls. Work that
 * goes by characters rests on first_code_point, which reports invalid bytes as U+FFFD and takes at
 * least one byte from any text that is not empty, so loops that advance by it come to an end.
 * Splitting and replacing go by bytes instead and rest on split_once. Functions that return views
 * copy nothing, so the caller's text has to outlive the result.
 */
#include "base/text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace kvaro {
namespace {

constexpr std::string_view replacement_bytes = "\xEF\xBF\xBD";

bool is_ascii(char byte) {
    return U8_IS_SINGLE(byte);
}

char ascii_lower(char byte) {
    return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
}

// Tests eight bytes at a time for a set high bit. The byte loop then finds the exact end, either
// inside the word that failed or in the last few bytes: for ten ASCII letters and an "é", one word
// passes and the loop stops at 10.
std::size_t ascii_prefix_size(std::string_view text) {
    constexpr std::uint64_t high_bits = 0x8080'8080'8080'8080;
    std::size_t size = 0;
    for (std::uint64_t word = 0; text.size() - size >= sizeof word; size += sizeof word) {
        // Copied because the text may start at any address, and reading it through a uint64_t
        // pointer would need alignment.
        std::memcpy(&word, text.data() + size, sizeof word);
        if ((word & high_bits) != 0)
            break;
    }
    while (size < text.size() && is_ascii(text[size]))
        ++size;
    return size;
}

std::size_t valid_prefix_size(std::string_view text) {
    std::size_t size = 0;
    while (size < text.size()) {
        if (is_ascii(text[size])) {
            size += ascii_prefix_size(text.substr(size));
            continue;
        }
        const auto [value, bytes] = first_code_point(text.substr(size));
        // A U+FFFD that really stands in the text decodes to the same value as an error; only its
        // bytes tell the two apart.
        if (value == replacement_character && bytes != replacement_bytes)
            break;
        size += bytes.size();
    }
    return size;
}

/// Where the character that holds the byte at `index` begins.
std::size_t character_start(std::string_view text, std::size_t index) {
    // `index` must lie inside the text. At most three steps are taken, as a character has at most
    // four bytes, so a long run of stray trail bytes is not walked to its start.
    for (int steps = 1; steps < U8_MAX_LENGTH && index > 0 && U8_IS_TRAIL(text[index]); ++steps)
        --index;
    return index;
}

bool shows_plainly(char32_t character) {
    const auto code = static_cast<UChar32>(character);
    // Covers controls, format characters, unassigned and private code points, and separators.
    // Characters that extend a grapheme, such as combining accents, are escaped as well, since
    // they would merge with what stands before them.
    const bool invisible = (U_GET_GC_MASK(code) & (U_GC_C_MASK | U_GC_Z_MASK)) != 0;
    return character == U' ' || !(invisible || u_hasBinaryProperty(code, UCHAR_GRAPHEME_EXTEND));
}

std::string escape_for_message(CodePoint character) {
    switch (character.value) {
    case U'"': return "\\\"";
    case U'\\': return "\\\\";
    case U'\t': return "\\t";
    case U'\n': return "\\n";
    case U'\r': return "\\r";
    case U'\0': return "\\0";
    default: break;
    }
    // An invalid sequence arrives with the value U+FFFD, which shows plainly, but its bytes are
    // still the broken ones and have to be repaired.
    if (shows_plainly(character.value))
        return to_valid_utf8(character.bytes);
    std::array<char, 8> digits{};
    char* const end =
        std::to_chars(digits.data(), digits.data() + digits.size(), std::uint32_t{character.value}, 16).ptr;
    return "\\u{" + std::string(digits.data(), end) + "}";
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    return valid_prefix_size(text) == text.size();
}

std::string to_valid_utf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    while (true) {
        // What remains after the valid prefix is either empty or starts with an invalid sequence,
        // so each round ends the loop or removes at least one byte.
        const std::size_t valid = valid_prefix_size(bytes);
        text += bytes.substr(0, valid);
        bytes.remove_prefix(valid);
        if (bytes.empty())
            return text;
        text += replacement_bytes;
        bytes.remove_prefix(first_code_point(bytes).bytes.size());
    }
}

std::string decode_charset(std::string_view bytes, const std::string& charset) {
    // ICU takes the length as an int32_t, so larger input is not converted but only repaired.
    if (charset.empty() || !std::in_range<int32_t>(bytes.size()))
        return to_valid_utf8(bytes);
    const icu::UnicodeString decoded(bytes.data(), static_cast<int32_t>(bytes.size()), charset.c_str());
    if (decoded.isBogus())
        return to_valid_utf8(bytes);
    std::string text;
    decoded.toUTF8String(text);
    return text;
}

void append_utf8(std::string& text, char32_t character) {
    // Has to come first, because U8_APPEND_UNSAFE encodes whatever it is given without checking.
    if (character > UCHAR_MAX_VALUE || U_IS_SURROGATE(character))
        character = replacement_character;
    std::array<std::uint8_t, U8_MAX_LENGTH> bytes{};
    std::size_t size = 0;
    U8_APPEND_UNSAFE(bytes, size, character);
    text.append(reinterpret_cast<const char*>(bytes.data()), size);
}

CodePoint first_code_point(std::string_view text) {
    // The empty `bytes` tells a text that has ended from one that starts with a NUL, whose value
    // is 0 too.
    if (text.empty())
        return {};
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::size_t size = 0;
    UChar32 value = 0;
    U8_NEXT_OR_FFFD(bytes, size, text.size(), value);  // NOLINT(bugprone-inc-dec-in-conditions)
    return {static_cast<char32_t>(value), text.substr(0, size)};
}

std::size_t count_characters(std::string_view text) {
    std::size_t count = 0;
    for ([[maybe_unused]] const CodePoint character : CodePoints(text))
        ++count;
    return count;
}

std::string_view first_characters(std::string_view text, std::size_t count) {
    std::size_t size = 0;
    // A count beyond the end of the text gives the whole text.
    for (; count > 0 && size < text.size(); --count)
        size += first_code_point(text.substr(size)).bytes.size();
    return text.substr(0, size);
}

std::string_view cut_to_bytes(std::string_view text, std::size_t limit) {
    // The byte at `limit` is the first that does not fit. If it lies inside a character, the cut
    // moves back to that character's start: "a€" with a limit of 2 gives "a".
    return text.size() <= limit ? text : text.substr(0, character_start(text, limit));
}

std::string quote_for_message(std::string_view text) {
    std::string quoted = "\"";
    for (const CodePoint character : CodePoints(text))
        quoted += escape_for_message(character);
    return quoted + '"';
}

std::string quote_for_shell(std::string_view text) {
    // Nothing can be escaped inside single quotes, so each quote closes the word, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'.
    return "'" + replace_all(text, "'", R"('\'')") + "'";
}

bool is_whitespace(char32_t character) {
    return u_isUWhiteSpace(static_cast<UChar32>(character));
}

std::string_view trim(std::string_view text) {
    return trim_end(trim_start(text));
}

std::string_view trim_start(std::string_view text) {
    // The walk holds its own view, so shortening `text` inside the loop does not disturb it.
    for (const auto [value, bytes] : CodePoints(text)) {
        if (!is_whitespace(value))
            break;
        text.remove_prefix(bytes.size());
    }
    return text;
}

std::string_view trim_end(std::string_view text) {
    while (!text.empty()) {
        const std::string_view last = text.substr(character_start(text, text.size() - 1));
        const auto [value, bytes] = first_code_point(last);
        // The sizes differ when stray trail bytes follow a whole character. A blank followed by
        // the byte 80 is therefore left alone, as the text does not end in whitespace.
        if (!is_whitespace(value) || bytes.size() != last.size())
            break;
        text.remove_suffix(last.size());
    }
    return text;
}

bool is_blank(std::string_view text) {
    return trim_start(text).empty();
}

std::string to_lower(std::string_view text) {
    // For pure ASCII both mappings agree, so ICU can be skipped.
    if (ascii_prefix_size(text) == text.size())
        return to_ascii_lower(text);
    constexpr const char* root_locale = "";
    std::string lower;
    icu::StringByteSink sink(&lower);
    UErrorCode status = U_ZERO_ERROR;
    icu::CaseMap::utf8ToLower(root_locale, 0, text, sink, nullptr, status);
    return U_SUCCESS(status) ? lower : to_ascii_lower(text);
}

std::string to_ascii_lower(std::string_view text) {
    std::string lower(text);
    std::ranges::transform(lower, lower.begin(), ascii_lower);
    return lower;
}

bool equals_ignoring_ascii_case(std::string_view left, std::string_view right) {
    // Bytes outside A to Z have to match exactly, so "É" and "é" differ.
    return std::ranges::equal(left, right, {}, ascii_lower, ascii_lower);
}

std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> fields;
    // "a,,b" gives "a", "" and "b", and an empty text gives one empty field.
    while (const auto halves = split_once(text, separator)) {
        fields.push_back(halves->first);
        text = halves->second;
    }
    fields.push_back(text);
    return fields;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    // The view of the local `separator` need only last for this call, since the fields point into
    // `text`.
    return split(text, {&separator, 1});
}

std::optional<std::pair<std::string_view, std::string_view>> split_once(std::string_view text,
                                                                        std::string_view separator) {
    const std::size_t at = text.find(separator);
    // An empty separator would be found at 0 and take nothing away, and split would never end.
    if (separator.empty() || at == std::string_view::npos)
        return std::nullopt;
    return std::pair(text.substr(0, at), text.substr(at + separator.size()));
}

std::optional<std::pair<std::string_view, std::string_view>> split_once(std::string_view text, char separator) {
    return split_once(text, {&separator, 1});
}

std::vector<std::string_view> split_whitespace(std::string_view text) {
    std::vector<std::string_view> words;
    // `text` starts with a non-blank character in every round, so no word is empty and each round
    // moves on.
    for (text = trim_start(text); !text.empty();) {
        std::size_t size = 0;
        for (const auto [value, bytes] : CodePoints(text)) {
            if (is_whitespace(value))
                break;
            size += bytes.size();
        }
        words.push_back(text.substr(0, size));
        text = trim_start(text.substr(size));
    }
    return words;
}

std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> found;
    while (const auto halves = split_once(text, '\n')) {
        // A CR counts as part of the ending only before an LF; on a last line without an LF it
        // stays.
        found.push_back(strip_suffix(halves->first, "\r").value_or(halves->first));
        text = halves->second;
    }
    if (!text.empty())
        found.push_back(text);
    return found;
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    // What is put in is not searched again, so `to` may contain `from`.
    return join(split(text, from), to);
}

std::optional<std::string_view> strip_prefix(std::string_view text, std::string_view prefix) {
    if (!text.starts_with(prefix))
        return std::nullopt;
    return text.substr(prefix.size());
}

std::optional<std::string_view> strip_suffix(std::string_view text, std::string_view suffix) {
    if (!text.ends_with(suffix))
        return std::nullopt;
    return text.substr(0, text.size() - suffix.size());
}

std::string_view strip_bom(std::string_view text) {
    // Takes off one mark at most; a second one stays in the text.
    return strip_prefix(text, "\xEF\xBB\xBF").value_or(text);
}

}  // namespace kvaro
