#include "base/time.h"

#include <chrono>
#include <ctime>
#include <iomanip>
#include <locale>
#include <mutex>
#include <sstream>

namespace kvaro {
namespace {

using ToCalendar = std::tm*(const std::time_t*, std::tm*);

std::string format_time(std::uint64_t seconds, const char* pattern, ToCalendar to_calendar) {
    constexpr std::uint64_t end_of_year_9999 = 253'402'300'799;
    const auto time = static_cast<std::time_t>(std::min(seconds, end_of_year_9999));
    std::tm calendar{};
    to_calendar(&time, &calendar);

    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << std::put_time(&calendar, pattern);
    return text.str();
}

}  // namespace

std::uint64_t unix_seconds() {
    return unix_millis() / 1000;
}

std::int64_t unix_seconds_after(std::uint64_t lifetime) {
    return exact_seconds(saturating_add(unix_seconds(), lifetime));
}

bool lasts_longer_than(std::int64_t expiry, std::uint64_t seconds) {
    return expiry > 0 && saturating_add(unix_seconds(), seconds) < static_cast<std::uint64_t>(expiry);
}

std::uint64_t unix_millis() {
    const auto now = std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
    return std::max<std::int64_t>(now.time_since_epoch().count(), 0);
}

std::string format_utc(std::uint64_t seconds, const char* pattern) {
    return format_time(seconds, pattern, gmtime_r);
}

std::string format_local(std::uint64_t seconds, const char* pattern) {
    // localtime_r alone keeps the zone that it first saw, and a laptop travels while Kvaro runs. The C library locks
    // the zone that tzset replaces, but ThreadSanitizer sees only locks of ours.
    static std::mutex zone_mutex;
    const std::scoped_lock lock(zone_mutex);
    tzset();
    return format_time(seconds, pattern, localtime_r);
}

}  // namespace kvaro
