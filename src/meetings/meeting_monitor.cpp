#include "meetings/meeting_monitor.h"

#include <chrono>

#include "base/cancellation.h"
#include "meetings/bot_clock.h"
#include "meetings/records.h"

namespace kvaro {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

constexpr milliseconds look_interval = 3s;
constexpr milliseconds lobby_limit = 600s;
/// A page that reloads or passes between two documents answers again within seconds. One that has not answered for a
/// minute has crashed, moved to another site or lost its tab, and this bounds what is recorded after it went.
constexpr milliseconds page_lost_limit = 60s;

struct Ending {
    JoinPhase phase;
    /// Lets the page finish before its browser goes.
    milliseconds grace{};
};

Ending watch_meeting(const App& app, const std::optional<std::string>& event_id, const LifecycleProbe& probe) {
    const auto& clock = app.state<BotClock>();
    const std::int64_t start = clock.now();
    bool was_in_call = false;

    std::int64_t last_answer = start;

    while (clock.sleep_for(look_interval)) {
        // An answer that the page cannot give counts as none, whatever the reason.
        if (const auto answer = probe()) {
            last_answer = clock.now();
            const auto snapshot = json::parse<LifecycleSnapshot>(*answer).value_or(LifecycleSnapshot{});
            if (snapshot.denied)
                return {JoinPhase::Denied, 5s};
            if (snapshot.left)
                return {JoinPhase::Left, 8s};
            if (snapshot.in_call && !std::exchange(was_in_call, true))
                emit_join_state(app, event_id, JoinPhase::InCall);
        } else if (was_in_call && milliseconds(clock.now() - last_answer) >= page_lost_limit) {
            return {JoinPhase::PageLost};
        }
        // Signing in may take the page to another site for a while, so the lobby goes by its limit alone.
        if (!was_in_call && milliseconds(clock.now() - start) >= lobby_limit)
            return {JoinPhase::LobbyTimeout};
    }
    return {JoinPhase::Ended};
}

}  // namespace

void spawn_for_launch(App& app, const BotLaunch& launch, TaskRuntime::Task work) {
    app.tasks().spawn([ended = launch.ended, work = std::move(work)]() mutable {
        const CancellationScope scope(ended);
        work();
    });
}

void spawn_meeting_monitor(App& app, const BotLaunch& launch, std::optional<std::string> event_id,
                           LifecycleProbe probe) {
    spawn_for_launch(app, launch, [&app, id = launch.id, event_id = std::move(event_id), probe = std::move(probe)] {
        const auto [phase, grace] = watch_meeting(app, event_id, probe);
        emit_join_state(app, event_id, phase);
        if (app.state<BotClock>().sleep_for(grace))
            kill_meet_chrome_child_if_current(app, id);
    });
}

void spawn_meet_timer(App& app, const BotLaunch& launch, std::optional<std::int64_t> event_end_ms) {
    if (!event_end_ms)
        return;
    spawn_for_launch(app, launch, [&app, id = launch.id, end = *event_end_ms] {
        // The page's own timer gets a moment in which to leave the call.
        const auto& clock = app.state<BotClock>();
        if (clock.sleep_until(end) && clock.sleep_for(2s))
            kill_meet_chrome_child_if_current(app, id);
    });
}

}  // namespace kvaro
