#include "base/time.h"

#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

namespace kvaro {
namespace {

constexpr auto most = std::numeric_limits<std::uint64_t>::max();

static_assert(saturating_add(2, 3) == 5 && saturating_add(most - 1, 2) == most);
static_assert(saturating_sub(3, 2) == 1 && saturating_sub(2, 3) == 0);
// 2^53 - 1, the last whole number that the page's numbers hold exactly.
static_assert(exact_seconds(most) == 9'007'199'254'740'991 &&
              exact_seconds(9'007'199'254'740'990) == 9'007'199'254'740'990);

TEST(Time, CountsFromTheUnixEpoch) {
    const std::time_t before = std::time(nullptr);
    const auto now = static_cast<std::time_t>(unix_seconds());
    EXPECT_GE(now, before);
    // time() may lag the precise clock by a tick.
    EXPECT_LE(now, std::time(nullptr) + 1);
}

TEST(Time, FormatsInUtcAndInTheLocalZone) {
    setenv("TZ", "EAST-2", 1);
    tzset();
    EXPECT_EQ(format_utc(1'700'000'000, "%a %F %T"), "Tue 2023-11-14 22:13:20");
    EXPECT_EQ(format_local(1'700'000'000, "%Y%m%d-%H%M%S"), "20231115-001320");
    EXPECT_EQ(format_utc(most, "%F %T"), "9999-12-31 23:59:59");
    unsetenv("TZ");
    tzset();
}

}  // namespace
}  // namespace kvaro
