#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

#include "app/app.h"
#include "base/result.h"
#include "meetings/bot_browser.h"

// There is one meeting browser at a time, the bot's or the user's, and the recording lasts no longer than it does.
// Work done for a browser goes by its launch id, so that what is left over from one meeting cannot disturb the next.
//
// Whatever ends a browser here blocks until it has gone, and does so even on a thread that was told to stop.

namespace kvaro {

/// 1, 2, 3, … in the order of storing.
using LaunchId = std::uint64_t;

struct BotLaunch {
    LaunchId id = 0;
    /// Fires when the browser stops being the current one: it was ended or replaced, or it exited. Put the launch's
    /// work in a CancellationScope of it. Its callbacks run under the slot's lock, so they must not use the slot.
    std::stop_token ended;
};

/// Register it after MeetRecordingState. Quit ends the browser.
struct MeetChromeChildState {
    struct Child;

    MeetChromeChildState();
    ~MeetChromeChildState();

    /// Taken before the recording's lock, never after it. Held while a browser is ended, which may take a second.
    std::mutex mutex;
    std::unique_ptr<Child> current;
    LaunchId next_launch_id = 1;

    /// Guards what follows. Whoever holds it waits for nothing, not even another lock: a claim, which the window's
    /// thread makes, must not wait for a meeting being left.
    std::mutex claims_mutex;
    /// Joins whose browser is not stored yet.
    int starting_joins = 0;
    /// The number of the join accepted last.
    std::uint64_t last_join = 0;
    /// A browser is stored, or is being ended with its recording.
    bool occupied = false;
};

/// Counts as a meeting in progress while it lives, which a join does from the moment it is accepted until it has
/// stored its browser or given up: a browser's first start takes seconds.
class StartingJoin {
public:
    explicit StartingJoin(App& app);
    /// Nothing while a meeting is in progress. Checking and claiming are one step, so two cannot both pass.
    static std::optional<StartingJoin> unless_in_progress(App& app);

    StartingJoin(StartingJoin&& other) noexcept : app_(std::exchange(other.app_, nullptr)), number_(other.number_) {}
    StartingJoin& operator=(StartingJoin&&) = delete;
    ~StartingJoin();

private:
    friend Result<BotLaunch> store_meet_chrome_child(App& app, BotBrowser browser, const StartingJoin& join);

    StartingJoin(App& app, MeetChromeChildState& slot);

    App* app_;
    std::uint64_t number_ = 0;
};

/// Ends the earlier browser and any recording, and makes `browser` the current one until it is ended or exits.
BotLaunch store_meet_chrome_child(App& app, BotBrowser browser);
/// The same for the browser of `join`, unless a join accepted after it would replace it anyway: that one was asked for
/// later, knowing that it ends this one. `browser` is then ended.
Result<BotLaunch> store_meet_chrome_child(App& app, BotBrowser browser, const StartingJoin& join);

/// Whether a join is starting or there is a meeting browser or a recording, which another join would end. It answers
/// at once, also while a meeting is being left.
bool meeting_in_progress(App& app);

/// Stops the recording and ends the browser, whichever of them there is.
void kill_meet_chrome_child(App& app);
void kill_meet_chrome_child_if_current(App& app, LaunchId launch_id);

/// start_meet_os_recording, unless the launch is over.
void start_meet_recording_if_current(App& app, LaunchId launch_id, const std::optional<std::string>& recordings_folder,
                                     const std::optional<std::string>& event_summary,
                                     const std::optional<std::string>& event_id);

enum class JoinPhase { InCall, Denied, Left, LobbyTimeout, PageLost, Ended };

constexpr std::string_view json_name(JoinPhase phase) {
    switch (phase) {
    case JoinPhase::InCall: return "in_call";
    case JoinPhase::Denied: return "denied";
    case JoinPhase::Left: return "left";
    case JoinPhase::LobbyTimeout: return "lobby_timeout";
    case JoinPhase::PageLost: return "page_lost";
    case JoinPhase::Ended: break;
    }
    return "ended";
}

/// Tells the page how the bot of a calendar event is doing. Says nothing of a meeting without an event.
void emit_join_state(const App& app, const std::optional<std::string>& event_id, JoinPhase phase);

}  // namespace kvaro
