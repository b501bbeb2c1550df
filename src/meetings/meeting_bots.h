#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "meetings/bot_slot.h"

// Each of these opens a meeting in a browser, which replaces the one before, and starts the recording. It returns
// once the page is open; whether anyone lets us in is told afterwards, by "meet-bot:join-state" events.

namespace kvaro {

struct BotInputs {
    std::string url;
    std::string display_name;
    /// As the settings name it.
    std::optional<std::string> browser;
    /// Unix milliseconds.
    std::optional<std::int64_t> event_end_ms;
    /// Without it nothing is recorded.
    std::optional<std::string> recordings_dir;
    std::optional<std::string> event_summary;
    /// Without it no join state is reported.
    std::optional<std::string> event_id;
};

/// The switches that keep a bot's browser from every camera, microphone and screen of the computer, whatever runs in
/// it: a window that the page opens or a frame that the early script misses too. Its stand-in devices play files that
/// this writes into `folder`.
Result<std::vector<std::string>> bot_device_switches(const std::string& folder);

Result<void> run_meet_bot(App& app, const StartingJoin& join, const BotInputs& inputs);
Result<void> run_teams_bot(App& app, const StartingJoin& join, const BotInputs& inputs);

/// The user joins by hand, in a browser that keeps their sign-in from one meeting to the next.
Result<void> run_meet_user_mode(App& app, const StartingJoin& join, const BotInputs& inputs);

}  // namespace kvaro
