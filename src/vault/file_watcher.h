#pragma once

#include <chrono>
#include <optional>

#include "app/dispatcher.h"

namespace kvaro {

/// Reports at most once each half second, and not in the first. A change that has to wait is reported once its half
/// second is over, so the last change of a burst is always told. It keeps one flag, however many files change.
class ChangeThrottle {
public:
    using Clock = std::chrono::steady_clock;

    explicit ChangeThrottle(Clock::time_point start) : last_reported_(start) {}

    /// Whether to report a change now. If not, it is held until `due`.
    bool admit(Clock::time_point now);
    /// When the change that is held is to be reported, if one is.
    std::optional<Clock::time_point> due() const;
    /// Whether to report the change that is held, at `now`.
    bool take_due(Clock::time_point now);

private:
    Clock::time_point last_reported_;
    bool holding_ = false;
};

/// start_watching and stop_watching. One folder is watched at a time; its path is the payload of "files:changed".
void add_watcher_commands(Dispatcher& commands);

}  // namespace kvaro
