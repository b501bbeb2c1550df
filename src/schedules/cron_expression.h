#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace kvaro {

/// As `schtasks` calls them, by cron's numbers.
inline constexpr std::array<std::string_view, 7> weekday_names{"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};

/// Knows every N minutes or hours, and hourly, daily, weekly or monthly at one time, in every month. Whether a number
/// is in range is for `schtasks` to say.
Result<std::vector<std::string>> cron_to_schtasks_args(std::string_view expression);

/// The page's wording of a timing that cron_to_schtasks_args knows, such as "Every Friday at 17:30"; the expression
/// itself for any other.
std::string describe_cron(std::string_view expression);

}  // namespace kvaro
