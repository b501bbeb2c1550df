#include "meetings/bot_clock.h"

#include <atomic>
#include <limits>

#include "base/cancellation.h"
#include "support/matchers.h"
#include "support/sandbox.h"

namespace kvaro::testing {
namespace {

using namespace std::chrono_literals;

TEST(BotClock, RunsByItself) {
    const BotClock clock;
    const std::int64_t deadline = clock.now() + 20;
    EXPECT_THAT(clock.sleep_until(deadline), IsOk());
    EXPECT_GE(clock.now(), deadline);
    EXPECT_THAT(clock.sleep_for(1ms), IsOk());
    EXPECT_THAT(clock.sleep_until(std::numeric_limits<std::int64_t>::min()), IsOk());
}

TEST(BotClock, AdvancingEndsOnlyTheSleepsThatAreOver) {
    BotClock clock;
    const std::int64_t start = clock.now();
    std::atomic<std::int64_t> woken_at = 0;
    Result<void> endless;
    {
        const auto for_ever =
            start_worker([&] { endless = clock.sleep_until(std::numeric_limits<std::int64_t>::max()); });
        const auto for_hours = start_worker([&] { woken_at = clock.sleep_for(5h) ? clock.now() : -1; });
        EXPECT_TRUE(eventually([&] {
            clock.advance(1h);
            return woken_at != 0;
        }));
    }
    EXPECT_GE(std::chrono::milliseconds(woken_at - start), 5h);
    EXPECT_THAT(endless, FailsWith("operation was cancelled"));
}

}  // namespace
}  // namespace kvaro::testing
