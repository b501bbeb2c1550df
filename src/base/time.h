#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

namespace kvaro {

/// Zero when the clock is set before 1970.
std::uint64_t unix_seconds();
std::uint64_t unix_millis();

constexpr std::uint64_t saturating_add(std::uint64_t left, std::uint64_t right) {
    return left + std::min(right, std::numeric_limits<std::uint64_t>::max() - left);
}

constexpr std::uint64_t saturating_sub(std::uint64_t left, std::uint64_t right) {
    return left - std::min(left, right);
}

/// Unix seconds in a `strftime` pattern, the same in every locale. Later times are held at the end of the year 9999.
std::string format_utc(std::uint64_t seconds, const char* pattern);
std::string format_local(std::uint64_t seconds, const char* pattern);

}  // namespace kvaro
