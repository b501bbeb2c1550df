#pragma once

#include <chrono>

#include "app/dispatcher.h"

namespace kvaro {

/// Lets one change through each half second, and none in the first. The rest are dropped, not delayed.
class ChangeThrottle {
public:
    using Clock = std::chrono::steady_clock;

    explicit ChangeThrottle(Clock::time_point start) : last_admitted_(start) {}

    bool admit(Clock::time_point now);

private:
    Clock::time_point last_admitted_;
};

/// start_watching and stop_watching. One folder is watched at a time; its path is the payload of "files:changed".
void add_watcher_commands(Dispatcher& commands);

}  // namespace kvaro
