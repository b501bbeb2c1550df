#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace kvaro::json {

/// The offset of the first quote, backslash or control character from `offset` on, else the size of the text.
///
/// Long strings are most of what is read and written, so this looks at eight bytes at a time.
inline size_t find_special_character(std::string_view text, size_t offset) {
    static_assert(std::endian::native == std::endian::little);
    constexpr uint64_t each_byte = 0x0101010101010101;
    // Sets the top bit of the first byte below `limit`; a borrow can only disturb later bytes.
    constexpr auto below = [](uint64_t word, uint64_t limit) {
        return (word - each_byte * limit) & ~word & (each_byte * 0x80);
    };

    for (uint64_t word = 0; offset + sizeof word <= text.size(); offset += sizeof word) {
        std::memcpy(&word, text.data() + offset, sizeof word);
        const uint64_t found = below(word, ' ') | below(word ^ each_byte * '"', 1) | below(word ^ each_byte * '\\', 1);
        if (found)
            return offset + std::countr_zero(found) / 8;
    }
    while (offset < text.size() && static_cast<uint8_t>(text[offset]) >= ' ' && text[offset] != '"' &&
           text[offset] != '\\')
        ++offset;
    return offset;
}

}  // namespace kvaro::json
