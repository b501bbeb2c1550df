#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "base/function_ref.h"
#include "base/result.h"

namespace kvaro {

/// The time that the bots go by, a shared state. It runs as real time does, but a test can skip ten minutes in a lobby.
/// Both sleeps fail when the thread is interrupted, even if there is nothing to wait for.
class BotClock {
public:
    /// Unix milliseconds.
    std::int64_t now() const;

    Result<void> sleep_for(std::chrono::milliseconds duration) const;
    /// `deadline` is in Unix milliseconds, and may have any value.
    Result<void> sleep_until(std::int64_t deadline) const;

    /// Moves the time on and wakes the sleeps that are then over. A sleep_for that begins later still lasts in full.
    void advance(std::chrono::milliseconds duration);

private:
    std::chrono::milliseconds skipped() const;
    Result<void> sleep_while(FunctionRef<std::chrono::milliseconds(std::chrono::milliseconds skipped)> time_left) const;

    mutable std::mutex mutex_;
    mutable std::condition_variable_any advanced_;
    std::chrono::milliseconds skipped_{};
};

}  // namespace kvaro
