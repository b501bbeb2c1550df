#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace kvaro {

/// Keeps letters, digits and `-._~`; a space becomes "%20".
std::string percent_encode(std::string_view text);

/// Reads form encoding, so "+" is a space. A malformed escape stays as it is; invalid UTF-8 is replaced.
std::string percent_decode(std::string_view text);

/// Like percent_decode, but for the path of a URL, where "+" is itself.
std::string percent_decode_path(std::string_view text);

/// The decoded value of the first parameter `name` in the query of `url`.
std::optional<std::string> url_query_param(std::string_view url, std::string_view name);

/// The decoded value of the first parameter `name` in a line such as "GET /callback?code=abc HTTP/1.1".
std::optional<std::string> query_param(std::string_view request_line, std::string_view name);

std::string base64_encode(std::string_view bytes);

/// The URL-safe alphabet, without padding.
std::string base64url_encode(std::string_view bytes);

/// Accepts only what `base64_encode` writes: no white space, no missing padding, no stray bits.
Result<std::string> base64_decode(std::string_view text);

/// Appends two lower-case digits for each byte.
void hex_encode(std::string_view bytes, std::string& output);

/// The 32 bytes of the digest.
std::string sha256(std::string_view bytes);
std::string sha256_hex(std::string_view bytes);

/// The elements of "[a, b]". Text without brackets is one element; quotes are kept.
std::vector<std::string> parse_frontmatter_list(std::string_view text);

}  // namespace kvaro
