#include "platform/termination.h"

#include <stop_token>
#include <thread>

#include <pthread.h>
#include <sys/signalfd.h>

#include "base/cancellation.h"
#include "base/log.h"
#include "platform/linux/descriptor.h"

namespace kvaro::platform {

struct StopOnTermination::State {
    Descriptor signals;
    std::stop_source stop;
    CancellationScope scope{stop.get_token()};
    std::jthread watcher;
};

StopOnTermination::StopOnTermination() : state_(std::make_unique<State>()) {
    sigset_t terminate;
    ::sigemptyset(&terminate);
    ::sigaddset(&terminate, SIGTERM);
    // Blocked, it waits for the descriptor; children get an empty mask, so they still end as usual.
    ::pthread_sigmask(SIG_BLOCK, &terminate, nullptr);
    auto signals = Descriptor::adopt(::signalfd(-1, &terminate, SFD_CLOEXEC | SFD_NONBLOCK));
    if (!signals) {
        // Better to end at SIGTERM as before than never.
        ::pthread_sigmask(SIG_UNBLOCK, &terminate, nullptr);
        log_error("SIGTERM cannot be awaited: {}", signals.error());
        return;
    }
    state_->signals = *std::move(signals);
    state_->watcher = start_worker([state = state_.get()] {
        if (wait_until_ready(state->signals, POLLIN).value_or(false))
            state->stop.request_stop();
    });
}

StopOnTermination::~StopOnTermination() {
    // The watcher goes first, as it uses the rest. SIGTERM stays blocked: one that came meanwhile would end us here.
    state_->watcher = {};
}

}  // namespace kvaro::platform
