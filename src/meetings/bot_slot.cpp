/*
 * Keeps the one current meeting browser, with its launch id, its stop source and a thread that
 * watches for its exit, and counts the joins that have no browser yet. Storing or ending a browser
 * holds the slot's mutex throughout, while the claims' mutex is taken inside it for a moment only,
 * so a new join can be checked and numbered while a browser is still closing. When a browser
 * exits, the watching thread has another task empty the slot, by launch id.
 */
#include "meetings/bot_slot.h"

#include <thread>

#include "base/cancellation.h"
#include "json/field.h"
#include "meetings/meet_os_recording.h"

namespace kvaro {

// The thread is declared last and so is destroyed first: it is joined while the browser that it
// waits on still exists.
struct MeetChromeChildState::Child {
    LaunchId launch_id;
    BotBrowser browser;
    std::stop_source ended;
    std::jthread watch;
};

namespace {

struct JoinState {
    std::string event_id;
    JoinPhase phase;

    static constexpr auto fields() {
        return std::tuple{
            Field{"eventId", &JoinState::event_id},
            Field{"phase", &JoinState::phase},
        };
    }
};

/// Called with the slot's lock held.
bool holds(const MeetChromeChildState& slot, LaunchId launch_id) {
    return slot.current && slot.current->launch_id == launch_id;
}

// These three are called with the claims' lock held.

bool is_in_progress(App& app, const MeetChromeChildState& slot) {
    if (slot.occupied || slot.starting_joins > 0)
        return true;
    // A recording whose lock is taken is starting or being completed, which may take a while.
    auto& recording = app.state<MeetRecordingState>();
    // Only tried, because waiting here would hold up everyone who needs the claims' lock.
    const std::unique_lock recording_lock(recording.mutex, std::try_to_lock);
    return !recording_lock.owns_lock() || recording.active.has_value();
}

/// Gives the join its number.
std::uint64_t claim(MeetChromeChildState& slot) {
    // The count says that a join is under way; the number says which join came last, and
    // store_meet_chrome_child compares it.
    ++slot.starting_joins;
    return ++slot.last_join;
}

void set_occupied(MeetChromeChildState& slot, bool occupied) {
    const std::scoped_lock claims_lock(slot.claims_mutex);
    slot.occupied = occupied;
}

// These two are called with the slot's lock held.

void end_current(App& app, MeetChromeChildState& slot) {
    // The launch's work is told to stop first, then the recording ends, and the browser goes last,
    // so the recording does not outlive it.
    if (slot.current)
        slot.current->ended.request_stop();
    // Outside the condition, since a recording can be active with no browser in the slot.
    stop_meet_os_recording(app);
    slot.current.reset();
}

void vacate(App& app, MeetChromeChildState& slot) {
    end_current(app, slot);
    // Cleared only once the browser has gone, so the meeting counts as in progress until then.
    set_occupied(slot, false);
}

void meet_chrome_watch_thread(App& app, const BotBrowser& browser, LaunchId launch_id);

BotLaunch store(App& app, MeetChromeChildState& slot, BotBrowser browser) {
    // Set before the earlier browser is ended, which may take a while, so that the slot does not
    // look free in between.
    set_occupied(slot, true);
    end_current(app, slot);
    slot.current = std::make_unique<MeetChromeChildState::Child>(slot.next_launch_id++, std::move(browser));
    // The thread may keep this reference, as the Child stays in place on the heap and joins the
    // thread before it goes.
    auto& child = *slot.current;
    child.watch = start_worker([&app, &child] { meet_chrome_watch_thread(app, child.browser, child.launch_id); });
    return {child.launch_id, child.ended.get_token()};
}

/// Notices a browser that the user closes or that crashes.
void meet_chrome_watch_thread(App& app, const BotBrowser& browser, LaunchId launch_id) {
    // Emptying the slot joins this thread, so another has to do it.
    if (browser.wait())
        app.tasks().spawn([&app, launch_id] { kill_meet_chrome_child_if_current(app, launch_id); });
}

}  // namespace

MeetChromeChildState::MeetChromeChildState() = default;

MeetChromeChildState::~MeetChromeChildState() {
    // Gives the launch's work its signal before the members are destroyed, which is what ends the
    // browser.
    if (current)
        current->ended.request_stop();
}

BotLaunch store_meet_chrome_child(App& app, BotBrowser browser) {
    auto& slot = app.state<MeetChromeChildState>();
    const std::scoped_lock lock(slot.mutex);
    return store(app, slot, std::move(browser));
}

Result<BotLaunch> store_meet_chrome_child(App& app, BotBrowser browser, const StartingJoin& join) {
    auto& slot = app.state<MeetChromeChildState>();
    const std::scoped_lock lock(slot.mutex);
    {
        // In a block of its own because store locks the claims' mutex again through set_occupied,
        // and a std::mutex must not be locked twice by one thread.
        const std::scoped_lock claims_lock(slot.claims_mutex);
        // If joins 4 and 5 have been accepted, 4 is turned away here even when its browser is
        // ready first.
        if (join.number_ != slot.last_join)
            return fail("A meeting that was joined later took the place of this one");
    }
    return store(app, slot, std::move(browser));
}

bool meeting_in_progress(App& app) {
    auto& slot = app.state<MeetChromeChildState>();
    const std::scoped_lock claims_lock(slot.claims_mutex);
    return is_in_progress(app, slot);
}

// For a caller that already holds the claims' lock; the public constructor takes it itself.
StartingJoin::StartingJoin(App& app, MeetChromeChildState& slot) : app_(&app), number_(claim(slot)) {}

StartingJoin::StartingJoin(App& app) : app_(&app) {
    auto& slot = app.state<MeetChromeChildState>();
    const std::scoped_lock claims_lock(slot.claims_mutex);
    number_ = claim(slot);
}

std::optional<StartingJoin> StartingJoin::unless_in_progress(App& app) {
    auto& slot = app.state<MeetChromeChildState>();
    const std::scoped_lock claims_lock(slot.claims_mutex);
    if (is_in_progress(app, slot))
        return std::nullopt;
    return StartingJoin(app, slot);
}

StartingJoin::~StartingJoin() {
    // A join that was moved from has no app, so each claim is taken off the count once.
    if (!app_)
        return;
    auto& slot = app_->state<MeetChromeChildState>();
    const std::scoped_lock claims_lock(slot.claims_mutex);
    --slot.starting_joins;
}

void kill_meet_chrome_child(App& app) {
    auto& slot = app.state<MeetChromeChildState>();
    const std::scoped_lock lock(slot.mutex);
    vacate(app, slot);
}

void kill_meet_chrome_child_if_current(App& app, LaunchId launch_id) {
    auto& slot = app.state<MeetChromeChildState>();
    const std::scoped_lock lock(slot.mutex);
    // A late call for launch 3 does nothing when launch 4 is current or the slot is empty.
    if (holds(slot, launch_id))
        vacate(app, slot);
}

void start_meet_recording_if_current(App& app, LaunchId launch_id, const std::optional<std::string>& recordings_folder,
                                     const std::optional<std::string>& event_summary,
                                     const std::optional<std::string>& event_id) {
    auto& slot = app.state<MeetChromeChildState>();
    // Held over both the check and the start, so the browser cannot be ended in between and leave
    // a recording running without it.
    const std::scoped_lock lock(slot.mutex);
    if (holds(slot, launch_id))
        start_meet_os_recording(app, recordings_folder, event_summary, event_id);
}

void emit_join_state(const App& app, const std::optional<std::string>& event_id, JoinPhase phase) {
    // An empty event id counts as none.
    if (event_id && !event_id->empty())
        app.emit("meet-bot:join-state", JoinState{*event_id, phase});
}

}  // namespace kvaro
