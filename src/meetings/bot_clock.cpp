/*
 * Runs a clock that is real time plus an offset, skipped_, which advance increases. Both sleeps
 * give sleep_while a function that works out the time left for a given offset, and it waits until
 * none is left.
 */
#include "meetings/bot_clock.h"

#include <algorithm>

#include "base/cancellation.h"
#include "base/time.h"

namespace kvaro {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

/// The wall clock can jump, as it does when the machine wakes up, so a long sleep looks at it again this often.
constexpr milliseconds longest_nap{5000};

std::int64_t wall_time(milliseconds skipped) {
    return static_cast<std::int64_t>(unix_millis()) + skipped.count();
}

}  // namespace

std::int64_t BotClock::now() const {
    return wall_time(skipped());
}

Result<void> BotClock::sleep_for(milliseconds duration) const {
    // Includes the offset so far, so only later advances shorten the sleep: of 10 s, an advance by
    // 4 s leaves 6 s.
    const auto end = steady_clock::now() + skipped() + duration;
    return sleep_while(
        [end](milliseconds skipped) { return std::chrono::ceil<milliseconds>(end - skipped - steady_clock::now()); });
}

Result<void> BotClock::sleep_until(std::int64_t deadline) const {
    return sleep_while([deadline](milliseconds skipped) {
        const std::int64_t time = wall_time(skipped);
        // The max yields zero for a past deadline and keeps a hugely negative one from overflowing
        // the subtraction.
        return milliseconds(std::max(deadline, time) - time);
    });
}

void BotClock::advance(milliseconds duration) {
    const std::scoped_lock lock(mutex_);
    skipped_ += duration;
    advanced_.notify_all();
}

milliseconds BotClock::skipped() const {
    const std::scoped_lock lock(mutex_);
    return skipped_;
}

Result<void> BotClock::sleep_while(FunctionRef<milliseconds(milliseconds)> time_left) const {
    std::unique_lock lock(mutex_);
    while (!stop_requested()) {
        const milliseconds seen = skipped_;
        // Runs under the lock, so time_left must not call skipped(), which locks the same mutex.
        const milliseconds left = time_left(seen);
        if (left <= milliseconds::zero())
            return {};
        advanced_.wait_for(lock, current_stop_token(), std::min(left, longest_nap), [&] { return skipped_ != seen; });
    }
    return cancelled();
}

}  // namespace kvaro
