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

/// The largest whole number that a number of the page holds exactly. Times that the page sees stay within it.
constexpr std::int64_t max_exact_integer = (std::int64_t{1} << 53) - 1;

/// Held at `max_exact_integer`.
constexpr std::int64_t exact_seconds(std::uint64_t seconds) {
    return static_cast<std::int64_t>(std::min(seconds, static_cast<std::uint64_t>(max_exact_integer)));
}

/// Unix seconds, `lifetime` seconds from now.
std::int64_t unix_seconds_after(std::uint64_t lifetime);

/// Whether a token that runs out at `expiry`, in Unix seconds, has more than `seconds` left. One that ran out before
/// 1970 has none, whatever the clock says.
bool lasts_longer_than(std::int64_t expiry, std::uint64_t seconds);

/// Unix seconds in a `strftime` pattern, the same in every locale. Later times are held at the end of the year 9999.
std::string format_utc(std::uint64_t seconds, const char* pattern);
std::string format_local(std::uint64_t seconds, const char* pattern);

}  // namespace kvaro
