#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

#include "base/cancellation.h"
#include "base/result.h"

// GTK may only be used on the main thread, and commands never run there.

namespace kvaro {

/// Runs `work` later, in the order of posting. Work that is still waiting at Quit is neither run nor destroyed.
void post_to_main_thread(std::move_only_function<void()> work);

namespace detail {

template <class T>
struct AsResult {
    using Type = Result<T>;
};

template <class T>
struct AsResult<Result<T>> {
    using Type = Result<T>;
};

}  // namespace detail

/// Runs `work` on the main thread and waits for it; what it returns becomes a Result unless it is one already.
///
/// It may capture by reference: when the wait is interrupted, work that has not begun never will.
template <class Work, class Outcome = typename detail::AsResult<std::invoke_result_t<Work&>>::Type>
Outcome on_main_thread(Work work) {
    struct Handover {
        std::mutex mutex;
        std::condition_variable_any done;
        std::optional<Outcome> outcome;
    };
    const auto handover = std::make_shared<Handover>();

    post_to_main_thread([handover, &work] {
        const std::scoped_lock lock(handover->mutex);
        if (handover->outcome)
            return;
        if constexpr (std::is_void_v<std::invoke_result_t<Work&>>) {
            work();
            handover->outcome.emplace();
        } else {
            handover->outcome.emplace(work());
        }
        handover->done.notify_one();
    });

    std::unique_lock lock(handover->mutex);
    if (!handover->done.wait(lock, current_stop_token(), [&] { return handover->outcome.has_value(); }))
        handover->outcome.emplace(cancelled());
    return std::move(*handover->outcome);
}

}  // namespace kvaro
