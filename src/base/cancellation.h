#pragma once

#include <chrono>
#include <functional>
#include <stop_token>
#include <thread>

#include "base/result.h"

// Commands are plain blocking functions, yet Quit must never wait for one. So each thread carries a stop token, and
// everything that can block for long (a child process, a socket, a sleep) watches it and fails with `cancelled()`.

namespace kvaro {

/// The calling thread's token. It never fires on a thread outside any CancellationScope.
std::stop_token current_stop_token();

inline bool stop_requested() {
    return current_stop_token().stop_requested();
}

/// The failure of a wait that was interrupted. Its code is `std::errc::operation_canceled`.
[[nodiscard]] std::unexpected<Error> cancelled();

/// While it lives, the thread's waits end when `token` fires, as well as for any enclosing scope.
class CancellationScope {
public:
    explicit CancellationScope(const std::stop_token& token);
    ~CancellationScope();
    CancellationScope(const CancellationScope&) = delete;
    CancellationScope& operator=(const CancellationScope&) = delete;

private:
    struct Relay {
        std::stop_source target;
        void operator()() const { target.request_stop(); }
    };

    std::stop_source source_;
    std::stop_token enclosing_;
    std::stop_callback<Relay> from_enclosing_;
    std::stop_callback<Relay> from_token_;
};

/// While it lives, the thread's waits end once `limit` has passed.
class TimeLimit {
public:
    explicit TimeLimit(std::chrono::milliseconds limit);

private:
    std::stop_source expiry_;
    CancellationScope scope_{expiry_.get_token()};
    std::jthread timer_;
};

/// Fails when interrupted.
Result<void> sleep_for(std::chrono::milliseconds duration);

/// A thread whose waits end when its handle is told to stop or is destroyed.
std::jthread start_worker(std::move_only_function<void()> work);

}  // namespace kvaro
