/*
 * Turns bytes into text that URLs and headers can carry and back again, hashes bytes with SHA-256,
 * and reads short bracketed lists. The query readers narrow a request line to its URL, then to one
 * parameter, and decode the value last, so that an escaped "&" or "=" cannot split it. Decoding
 * base64 first checks the whole text, then unpacks it without further tests. The functions share
 * no state but constant tables.
 */
#include "base/utils.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include <openssl/evp.h>
#include <openssl/sha.h>

#include "base/log.h"
#include "base/text.h"

namespace kvaro {
namespace {

constexpr std::string_view base64_alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t not_base64 = 0xFF;
// Maps each byte to its place in the alphabet, "A" to 0 and "/" to 63, and the rest to
// `not_base64`.
constexpr auto base64_values = [] {
    std::array<std::uint8_t, 256> values{};
    values.fill(not_base64);
    for (std::uint8_t value = 0; const char symbol : base64_alphabet)
        values[symbol] = value++;
    return values;
}();

// Where char is signed, a byte such as 0xC3 would otherwise become a negative number and index
// outside the table.
unsigned byte_value(char byte) {
    return static_cast<unsigned char>(byte);
}

unsigned base64_value(char symbol) {
    return base64_values[byte_value(symbol)];
}

bool is_base64_symbol(char byte) {
    return base64_value(byte) != not_base64;
}

std::unexpected<Error> invalid_symbol(std::string_view text, std::size_t offset) {
    return fail("Invalid symbol {}, offset {}.", byte_value(text[offset]), offset);
}

/// `text` without its padding, provided that it is well formed.
Result<std::string_view> base64_symbols(std::string_view text) {
    const std::string_view symbols(text.begin(),
                                   std::ranges::find_if(text, [](char byte) { return !is_base64_symbol(byte); }));
    // Past the first other byte there may be nothing but "=". In "ab=c" the stray "c" is itself a
    // symbol, so the error names the "=" at offset 2; in "ab=*" it names the "*".
    if (const std::size_t stray = text.find_first_not_of('=', symbols.size()); stray != std::string_view::npos)
        return invalid_symbol(text, is_base64_symbol(text[stray]) ? symbols.size() : stray);
    // One symbol left over holds six bits, too few for a byte.
    if (symbols.size() % 4 == 1)
        return fail("Invalid input length: {}", symbols.size());

    // Rounds up to whole groups of four: six symbols need a text of eight, so two "=".
    const std::size_t padded_size = (symbols.size() + 3) / 4 * 4;
    if (text.size() > padded_size)
        return invalid_symbol(text, symbols.size());
    if (text.size() < padded_size)
        return fail("Invalid padding");

    // The low bits of the last symbol that fill no byte. Two symbols hold 12 bits, 4 of them
    // spare, so the mask is 15: "QQ==" passes, while "QR==" fails as R is 17. For empty text the
    // mask is 0, which keeps back() from being called.
    const unsigned spare_bits = (1U << (symbols.size() * 6 % 8)) - 1;
    if (spare_bits != 0 && (base64_value(symbols.back()) & spare_bits) != 0)
        return fail("Invalid last symbol {}, offset {}.", byte_value(symbols.back()), symbols.size() - 1);
    return symbols;
}

bool is_unreserved(char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
           std::string_view("-._~").contains(byte);
}

/// The byte of the "%XX" that `text` starts with.
std::optional<std::uint8_t> leading_escape(std::string_view text) {
    // parse_integer would take the plus of "%+1" for a sign.
    if (text.size() < 3 || text[0] != '%' || text[1] == '+')
        return std::nullopt;
    return parse_integer<std::uint8_t>(text.substr(1, 2), 16);
}

}  // namespace

std::string percent_encode(std::string_view text) {
    std::string encoded;
    for (const char byte : text) {
        if (is_unreserved(byte))
            encoded += byte;
        else
            encoded += fmt::format("%{:02X}", byte_value(byte));
    }
    return encoded;
}

// Each escape is read once, so "%2541" gives "%41". The UTF-8 check waits for all the bytes, since
// one character may span several escapes.
std::string percent_decode(std::string_view text) {
    std::string bytes;
    while (!text.empty()) {
        if (const auto escaped = leading_escape(text)) {
            bytes += static_cast<char>(*escaped);
            text.remove_prefix(3);
        } else {
            bytes += text.front() == '+' ? ' ' : text.front();
            text.remove_prefix(1);
        }
    }
    return to_valid_utf8(bytes);
}

std::optional<std::string> url_query_param(std::string_view url, std::string_view name) {
    const auto path_and_query = split_once(url, '?');
    if (!path_and_query)
        return std::nullopt;
    for (const std::string_view parameter : split(path_and_query->second, '&')) {
        // Names are compared as they stand in the URL, undecoded, and a parameter without "=" is
        // passed over.
        if (const auto pair = split_once(parameter, '='); pair && pair->first == name)
            return percent_decode(pair->second);
    }
    return std::nullopt;
}

std::string percent_decode_path(std::string_view text) {
    // An escaped plus comes back from percent_decode as a plus, not as a space.
    return percent_decode(replace_all(text, "+", "%2B"));
}

std::optional<std::string> query_param(std::string_view request_line, std::string_view name) {
    const auto words = split_whitespace(request_line);
    if (words.size() < 2)
        return std::nullopt;
    return url_query_param(words[1], name);
}

std::string base64_encode(std::string_view bytes) {
    // OpenSSL counts in int. Blocks of a multiple of three bytes join without padding.
    constexpr std::size_t block_size = 3 * 16 * 1024;
    std::string text((bytes.size() + 2) / 3 * 4, '\0');
    auto* output = reinterpret_cast<unsigned char*>(text.data());
    for (std::size_t offset = 0; offset < bytes.size(); offset += block_size) {
        const std::string_view block = bytes.substr(offset, block_size);
        // EVP_EncodeBlock also writes a NUL that its result does not count. The next block
        // overwrites it, and the last one falls on the string's own terminator.
        output += EVP_EncodeBlock(output, reinterpret_cast<const unsigned char*>(block.data()),
                                  static_cast<int>(block.size()));
    }
    return text;
}

std::string base64url_encode(std::string_view bytes) {
    std::string text = base64_encode(bytes);
    std::ranges::replace(text, '+', '-');
    std::ranges::replace(text, '/', '_');
    // The result is not input for base64_decode, which refuses "-", "_" and missing padding.
    std::erase(text, '=');
    return text;
}

Result<std::string> base64_decode(std::string_view text) {
    const std::string_view symbols = TRY(base64_symbols(text));
    std::string bytes(symbols.size() * 6 / 8, '\0');
    auto output = bytes.begin();
    unsigned bits = 0;
    unsigned bit_count = 0;
    for (const char symbol : symbols) {
        // Older bits may run off the top, as fewer than eight are still unwritten before each
        // symbol. For "QUI=", 16 and 20 make 1044, and 1044 >> 4 is 65, "A"; the 4 bits left and
        // the next 6 give "B".
        bits = bits << 6 | base64_value(symbol);
        bit_count += 6;
        if (bit_count >= 8) {
            bit_count -= 8;
            *output++ = static_cast<char>(bits >> bit_count);
        }
    }
    return bytes;
}

void hex_encode(std::string_view bytes, std::string& output) {
    for (const char byte : bytes)
        output += fmt::format("{:02x}", byte_value(byte));
}

std::string sha256(std::string_view bytes) {
    std::string digest(SHA256_DIGEST_LENGTH, '\0');
    auto* output = reinterpret_cast<unsigned char*>(digest.data());
    if (EVP_Digest(bytes.data(), bytes.size(), output, nullptr, EVP_sha256(), nullptr) != 1)
        panic("SHA-256 is unavailable");
    return digest;
}

std::string sha256_hex(std::string_view bytes) {
    std::string text;
    hex_encode(sha256(bytes), text);
    return text;
}

std::vector<std::string> parse_frontmatter_list(std::string_view text) {
    text = trim(text);
    if (text.empty())
        return {};
    if (!text.starts_with('[') || !text.ends_with(']'))
        return {std::string(text)};
    std::vector<std::string> elements;
    // Blank elements are dropped, so "[a, , b]" gives two and "[]" none.
    for (const std::string_view element : split(text.substr(1, text.size() - 2), ',')) {
        if (!is_blank(element))
            elements.emplace_back(trim(element));
    }
    return elements;
}

}  // namespace kvaro
