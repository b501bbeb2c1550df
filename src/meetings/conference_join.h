#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.h"
#include "meetings/bot_slot.h"

namespace kvaro {

class Dispatcher;

/// A meeting to send the notetaker to, and the calendar event that it belongs to.
struct MeetJoin {
    std::string url;
    std::optional<std::string> event_id;
    std::optional<std::string> summary;
    /// Unix milliseconds.
    std::optional<std::int64_t> start_ms;
    std::optional<std::int64_t> end_ms;
};

/// Gives the link trimmed and with a scheme, or says why no bot can join it.
Result<std::string> check_conference_url(const Deployment& deployment, std::string_view url);

/// Returns once the bot is on the meeting's page, which is before anyone has let it in. `starting` is the join's claim,
/// taken as it was asked for.
Result<void> join_conference_bot(App& app, const StartingJoin& starting, const MeetJoin& join);

void add_join_commands(Dispatcher& commands);

}  // namespace kvaro
