#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/app.h"

namespace kvaro {

/// A meeting to send the notetaker to, and the calendar event that it belongs to.
struct MeetJoin {
    std::string url;
    std::optional<std::string> event_id;
    std::optional<std::string> summary;
    /// Unix milliseconds.
    std::optional<std::int64_t> start_ms;
    std::optional<std::int64_t> end_ms;
};

/// For requests that nobody waits on: the command line, a second start and a deep link. The outcome is logged.
void start_meet_join(App& app, const MeetJoin& join);

}  // namespace kvaro
