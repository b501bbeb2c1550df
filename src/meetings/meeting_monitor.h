#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "meetings/bot_slot.h"

// What follows a meeting once its page is open.

namespace kvaro {

/// Runs `work` in the background, and interrupts it when that browser is no longer the current one.
void spawn_for_launch(App& app, const BotLaunch& launch, TaskRuntime::Task work);

/// Asks the meeting's page how things stand, and gives its answer: a LifecycleSnapshot as JSON text. Fails when no tab
/// shows the meeting's site.
using LifecycleProbe = std::function<Result<std::string>()>;

/// Reports each phase of the join, and ends the browser when it is refused, has left, is never let in, or has lost the
/// meeting's page for a minute in the call.
void spawn_meeting_monitor(App& app, const BotLaunch& launch, std::optional<std::string> event_id,
                           LifecycleProbe probe);

/// Ends the browser just after the event's end, if it has one.
void spawn_meet_timer(App& app, const BotLaunch& launch, std::optional<std::int64_t> event_end_ms);

}  // namespace kvaro
