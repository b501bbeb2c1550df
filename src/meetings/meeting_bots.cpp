#include "meetings/meeting_bots.h"

#include <chrono>
#include <limits>
#include <vector>

#include "base/cancellation.h"
#include "base/log.h"
#include "meetings/bot_clock.h"
#include "meetings/bot_scripts.h"
#include "meetings/devtools.h"
#include "meetings/meeting_monitor.h"
#include "meetings/wav_writer.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace kvaro {
namespace {

using namespace std::chrono_literals;
using Switches = std::vector<std::string>;

/// A first start, with a fresh profile on a slow disk, takes a few seconds.
constexpr std::chrono::seconds debugger_timeout{30};

/// What differs between the three ways of opening a meeting.
struct LaunchPlan {
    /// As error texts name it.
    std::string_view service;
    BrowserProfile profile;
    Switches switches;
    /// Runs in each document before the page's own scripts. A bot's hands the page its own camera and microphone.
    std::optional<std::string> early_script;
};

/// A browser whose first tab has been sent to the meeting.
struct Session {
    BotLaunch launch;
    std::shared_ptr<DevTools> browser;
    std::string tab;
};

Result<Switches> bot_switches(const BotInputs& inputs, const BrowserProfile& profile, const Switches& own) {
    Switches switches{"--disable-background-networking", "--disable-sync", "--disable-extensions", "--disable-logging",
                      "--mute-audio"};
    const Switches devices = TRY(bot_device_switches(profile.path()));
    switches.insert(switches.end(), devices.begin(), devices.end());
    switches.insert(switches.end(), own.begin(), own.end());
    switches.emplace_back(browser_private_flag(meet_browser_key(inputs.browser)));
    return switches;
}

/// One dark frame, which the stand-in camera shows over and over.
std::string dark_picture() {
    constexpr int width = 640;
    constexpr int height = 360;
    std::string picture = fmt::format("YUV4MPEG2 W{} H{} F1:1 Ip A1:1 C420jpeg\nFRAME\n", width, height);
    picture.append(width * height, '\x10');
    picture.append(width * height / 2, '\x80');
    return picture;
}

/// A second of silence, which the stand-in microphone plays over and over.
std::string silence() {
    constexpr platform::AudioFormat format{.rate = 48'000, .channels = 1};
    const std::uint64_t size = std::uint64_t{format.rate} * 2;
    return wav_header(format, size) + std::string(size, '\0');
}

/// If the browser goes meanwhile, this returns at once and the next step fails.
void pause(const App& app, std::chrono::milliseconds duration) {
    std::ignore = app.state<BotClock>().sleep_for(duration);
}

/// The first success of `attempt`, else its last failure.
template <class Attempt>
auto retry(const App& app, int attempts, Attempt attempt) {
    auto outcome = attempt();
    while (!outcome && --attempts > 0 && app.state<BotClock>().sleep_for(400ms))
        outcome = attempt();
    return outcome;
}

Result<Session> start_browser(App& app, const BotInputs& inputs, LaunchPlan& plan, const StartingJoin& join) {
    const std::string executable = TRY(resolve_meet_browser(inputs.browser));
    Switches arguments{"--user-data-dir=" + plan.profile.path(), "--no-first-run", "--no-default-browser-check"};
    arguments.insert(arguments.end(), plan.switches.begin(), plan.switches.end());
    arguments.emplace_back("about:blank");

    // A browser that finds its profile in use hands over to the one that has it, and exits.
    if (plan.profile.is_persistent())
        kill_meet_chrome_child(app);
    BotBrowser browser = TRY(BotBrowser::start(executable, std::move(arguments), std::move(plan.profile)));
    TRY(browser.await_debugger(debugger_timeout));
    std::shared_ptr<DevTools> devtools = browser.devtools();
    const BotLaunch launch = TRY(store_meet_chrome_child(app, std::move(browser), join));
    return Session{.launch = launch, .browser = std::move(devtools)};
}

Result<void> navigate(App& app, Session& session, const std::string& url, const LaunchPlan& plan) {
    std::optional<NewDocumentScript> early_script;
    std::string early_script_tab;
    const auto opened = retry(app, 20, [&]() -> Result<void> {
        session.tab = TRY(cdp_find_page_target(session.browser));
        // Without it the page would run its own scripts first, and could reach the devices. The one that a tab has
        // holds through a failed navigation. Another tab's goes first, since it gives up the windows' too.
        if (plan.early_script && (!early_script || early_script_tab != session.tab)) {
            early_script.reset();
            early_script = TRY(NewDocumentScript::create(session.browser, session.tab, *plan.early_script));
            early_script_tab = session.tab;
        }
        return cdp_navigate_and_grant(session.browser, session.tab, url);
    });
    if (!opened)
        return fail("Failed to navigate browser to {} URL", plan.service);

    if (early_script) {
        spawn_for_launch(app, session.launch, [&app, kept = std::move(*early_script)] {
            std::ignore = app.state<BotClock>().sleep_until(std::numeric_limits<std::int64_t>::max());
        });
    }
    return {};
}

/// Starts the browser, opens the meeting and has `settle_in` prepare the page. A failure ends that browser, but never
/// one that has replaced it.
Result<void> attend(App& app, const StartingJoin& starting, const BotInputs& inputs, LaunchPlan plan,
                    FunctionRef<Result<LifecycleProbe>(const Session&)> settle_in) {
    Session session = TRY(start_browser(app, inputs, plan, starting));
    const CancellationScope scope(session.launch.ended);
    auto probe = [&]() -> Result<LifecycleProbe> {
        TRY(navigate(app, session, inputs.url, plan));
        return settle_in(session);
    }();
    if (!probe) {
        kill_meet_chrome_child_if_current(app, session.launch.id);
        return fail(std::move(probe.error()));
    }
    spawn_meeting_monitor(app, session.launch, inputs.event_id, std::move(*probe));
    spawn_meet_timer(app, session.launch, inputs.event_end_ms);
    return {};
}

void start_recording(App& app, const Session& session, const BotInputs& inputs) {
    start_meet_recording_if_current(app, session.launch.id, inputs.recordings_dir, inputs.event_summary,
                                    inputs.event_id);
}

Result<void> run_join_script(const Session& session, const std::string& tab, const std::string& script,
                             std::string_view service) {
    if (!cdp_run_script(session.browser, tab, script))
        return fail("Browser started but {} autofill timed out (DevTools could not attach or inject the script).",
                    service);
    return {};
}

// Google Meet

Result<std::string> await_meet_tab(const App& app, const Session& session) {
    auto tab = retry(app, 50, [&] { return cdp_find_meet_target(session.browser, app.deployment().meet_host); });
    if (!tab)
        return fail("Meet page did not load in time");
    return tab;
}

/// Looks for the tab anew each time, since signing in may move the meeting to another.
LifecycleProbe meet_probe(const App& app, const Session& session, std::string_view bot_name) {
    return [&app, browser = session.browser, script = build_meet_lifecycle_probe(bot_name)]() -> Result<std::string> {
        return cdp_evaluate(browser, TRY(cdp_find_meet_target(browser, app.deployment().meet_host)), script);
    };
}

void start_meet_recording(App& app, const Session& session, const BotInputs& inputs) {
    start_recording(app, session, inputs);
    log_error("[Kvaro] Waiting for WebRTC hijacking to initialize...");
    pause(app, 2s);
}

Result<LifecycleProbe> join_meet_as_bot(App& app, const Session& session, const BotInputs& inputs) {
    const std::string tab = TRY(await_meet_tab(app, session));
    pause(app, 500ms);
    if (inputs.recordings_dir) {
        log_error("[Kvaro] Step 1/2: Injecting WebRTC hijacking script...");
        start_meet_recording(app, session, inputs);
        log_error("[Kvaro] ✅ WebRTC hijacking ready");
    }
    log_error("[Kvaro] Step 2/2: Injecting automation script (will auto-join)...");
    TRY(run_join_script(session, tab, meet_join_script(inputs.display_name), "Meet"));
    std::ignore = cdp_run_script(session.browser, tab, meet_leave_timer_script(inputs.event_end_ms));
    return meet_probe(app, session, inputs.display_name);
}

Result<LifecycleProbe> prepare_meet_for_user(App& app, const Session& session, const BotInputs& inputs) {
    const std::string tab = TRY(await_meet_tab(app, session));
    if (inputs.recordings_dir) {
        log_error("[Kvaro] Injecting WebRTC hijacking script (user will join manually)...");
        start_meet_recording(app, session, inputs);
        log_error("[Kvaro] ✅ WebRTC hijacking ready, user can now join");
    }
    std::ignore = cdp_run_script(session.browser, tab, meet_leave_timer_script(inputs.event_end_ms));
    return meet_probe(app, session, "");
}

// Microsoft Teams

Result<void> await_teams_tab(const App& app, const Session& session) {
    for (int attempt = 0; attempt < 60; ++attempt) {
        if (TRY(cdp_tab_shows(session.browser, session.tab, app.deployment().teams_hosts)))
            return {};
        pause(app, 400ms);
    }
    return fail("Teams did not load on the browser tab Kvaro controls (wrong debugger target?)");
}

/// Teams passes through several documents on the way in. Each needs the scripts, which do nothing where they already
/// run.
void teams_evaluate_task(const App& app, const Session& session, const std::vector<std::string>& scripts) {
    for (int pass = 0; pass < 149 && app.state<BotClock>().sleep_for(2s); ++pass) {
        for (const std::string& script : scripts)
            std::ignore = cdp_run_script(session.browser, session.tab, script);
    }
}

Result<LifecycleProbe> join_teams_as_bot(App& app, const Session& session, const BotInputs& inputs) {
    TRY(await_teams_tab(app, session));
    if (inputs.recordings_dir) {
        log_error("[Kvaro Teams] Starting meeting recording (same pipeline as Meet)…");
        start_recording(app, session, inputs);
        pause(app, 2s);
    }
    pause(app, 1200ms);

    const std::string join = teams_join_script(inputs.display_name);
    const std::string leave = teams_leave_timer_script(inputs.event_end_ms);
    TRY(run_join_script(session, session.tab, join, "Teams"));
    std::ignore = cdp_run_script(session.browser, session.tab, leave);
    spawn_for_launch(app, session.launch,
                     [&app, session, join, leave] { teams_evaluate_task(app, session, {join, leave}); });
    // A tab that has moved to another site may still answer, but it is no longer the meeting.
    return [&app, session, script = teams_lifecycle_probe()]() -> Result<std::string> {
        if (!TRY(cdp_tab_shows(session.browser, session.tab, app.deployment().teams_hosts)))
            return fail("The Teams tab has left the meeting's site");
        return cdp_evaluate(session.browser, session.tab, script);
    };
}

}  // namespace

Result<Switches> bot_device_switches(const std::string& folder) {
    const std::string picture = platform::join_path(folder, "kvaro-camera.y4m");
    const std::string sound = platform::join_path(folder, "kvaro-microphone.wav");
    TRY(platform::save_file(picture, dark_picture()));
    TRY(platform::save_file(sound, silence()));
    return Switches{
        // The browser knows no camera and no microphone but these files.
        "--use-fake-device-for-media-stream",
        "--use-file-for-fake-video-capture=" + picture,
        "--use-file-for-fake-audio-capture=" + sound,
        // Every capture is refused, the screen's too, with no picker or prompt on the user's screen. The early script
        // hands the page tracks of its own, so only what it misses ever asks the browser.
        "--use-fake-ui-for-media-stream=deny",
        "--deny-permission-prompts",
        // Speech recognition records without asking the page's permission, so the browser hears no sound at all. The
        // second takes away only the prefixed name of speech recognition.
        "--disable-audio-input",
        "--disable-speech-api",
    };
}

Result<void> run_meet_bot(App& app, const StartingJoin& join, const BotInputs& inputs) {
    BrowserProfile profile = TRY(BrowserProfile::create_throwaway("kvaro-meet-chrome-"));
    Switches switches = TRY(bot_switches(inputs, profile, {"--lang=en-US", "--accept-lang=en-US"}));
    return attend(app, join, inputs, {"Meet", std::move(profile), std::move(switches), bot_media_script()},
                  [&](const Session& session) { return join_meet_as_bot(app, session, inputs); });
}

Result<void> run_teams_bot(App& app, const StartingJoin& join, const BotInputs& inputs) {
    BrowserProfile profile = TRY(BrowserProfile::create_throwaway("kvaro-teams-chrome-"));
    Switches switches = TRY(bot_switches(inputs, profile, {"--test-type"}));
    return attend(app, join, inputs,
                  {"Teams", std::move(profile), std::move(switches), open_shadow_script() + ";\n" + bot_media_script()},
                  [&](const Session& session) { return join_teams_as_bot(app, session, inputs); });
}

Result<void> run_meet_user_mode(App& app, const StartingJoin& join, const BotInputs& inputs) {
    BrowserProfile profile = TRY(BrowserProfile::create_persistent());
    log_error("[Kvaro] Launching Chrome with Kvaro user profile (persistent login)");
    log_error("[Kvaro] Profile directory: {}", profile.path());
    log_error("[Kvaro] Audio recording will be enabled");
    TRY(attend(app, join, inputs, {"Meet", std::move(profile)},
               [&](const Session& session) { return prepare_meet_for_user(app, session, inputs); }));
    log_error("[Kvaro] Chrome launched successfully with user profile + recording enabled");
    return {};
}

}  // namespace kvaro
