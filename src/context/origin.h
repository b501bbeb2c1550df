#pragma once

#include <string_view>

namespace kvaro {

inline constexpr std::string_view page_scheme = "app";
inline constexpr std::string_view page_origin = "app://kvaro";
inline constexpr std::string_view page_url = "app://kvaro/";

/// A file of this machine is this origin, "/" and its percent-encoded absolute path.
inline constexpr std::string_view asset_scheme = "asset";
inline constexpr std::string_view asset_origin = "asset://localhost";

/// Whether `url` is a page that Kvaro serves itself. A document under the asset scheme is not: anyone may have
/// written it.
bool is_local_url(std::string_view url);

}  // namespace kvaro
