#pragma once

#include <csignal>
#include <memory>

namespace kvaro::platform {

/// While it lives, SIGTERM does not end the process at once: it fires the stop token of the thread that made it, so
/// that its waits end and the children it runs are shut down as at any stop, and then the thread goes on to its end.
/// Make it before any other thread starts, as only they inherit that SIGTERM is no longer taken the usual way.
class StopOnTermination {
public:
    StopOnTermination();
    StopOnTermination(const StopOnTermination&) = delete;
    StopOnTermination& operator=(const StopOnTermination&) = delete;
    ~StopOnTermination();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace kvaro::platform
