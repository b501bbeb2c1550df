/*
 * Gives each thread a current stop token, which scopes swap in and out and waits look at. A scope
 * installs a token of its own that fires when either the given or the enclosing one does. Scopes
 * must therefore end on their own thread, innermost first.
 */
#include "base/cancellation.h"

#include <condition_variable>
#include <mutex>

namespace kvaro {
namespace {

thread_local std::stop_token thread_token;

}  // namespace

std::stop_token current_stop_token() {
    return thread_token;
}

std::unexpected<Error> cancelled() {
    return fail(Error{"operation was cancelled", std::errc::operation_canceled});
}

// A token that has already fired runs its Relay right here, so the new scope starts out stopped.
CancellationScope::CancellationScope(const std::stop_token& token)
    : enclosing_(std::exchange(thread_token, source_.get_token())),
      from_enclosing_(enclosing_, Relay{source_}),
      from_token_(token, Relay{source_}) {}

CancellationScope::~CancellationScope() {
    thread_token = enclosing_;
}

TimeLimit::TimeLimit(std::chrono::milliseconds limit)
    : timer_(start_worker([this, limit] {
          if (sleep_for(limit))
              expiry_.request_stop();
      })) {}

Result<void> sleep_for(std::chrono::milliseconds duration) {
    std::mutex mutex;
    std::unique_lock lock(mutex);
    // The predicate is always false, so a spurious wakeup cannot shorten the sleep.
    std::condition_variable_any().wait_for(lock, thread_token, duration, [] { return false; });
    if (stop_requested())
        return cancelled();
    return {};
}

std::jthread start_worker(std::move_only_function<void()> work) {
    return std::jthread([work = std::move(work)](const std::stop_token& token) mutable {
        const CancellationScope scope(token);
        work();
    });
}

}  // namespace kvaro
