#pragma once

#include <string_view>

namespace kvaro {

inline constexpr std::string_view product_name = "Kvaro";
inline constexpr std::string_view product_version = KVARO_VERSION;
/// Names the application data folder.
inline constexpr std::string_view product_identifier = "com.orrinvale.kvaro";

}  // namespace kvaro
