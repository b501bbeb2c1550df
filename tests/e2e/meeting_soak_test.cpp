#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include <fmt/format.h>
#include <gmock/gmock.h>

#include "e2e/rig/window.h"
#include "e2e/vault_fixture.h"
#include "embedded/meet_page.h"
#include "platform/files.h"
#include "support/fake_claude.h"
#include "support/fake_whisper.h"
#include "support/matchers.h"
#include "support/meeting_rig.h"
#include "support/sandbox.h"
#include "support/sound.h"
#include "support/test_app.h"

namespace kvaro::testing {
namespace {

using namespace std::chrono_literals;
using enum MeetingRig::Host;

// Longer than the ten idle seconds after which WebKit lets go of the page's script engine.
constexpr auto idle = 12s;

const Css toasts{".toasts"};
const std::string recap = R"({"type":"result","result":"The launch is on Friday.\n\n## Key points\n\n- Ann ships"})";

/// One meeting of the bot's, from the link to its recap, with pauses where a user would leave the window alone. In
/// the last, the sound server stops during the call.
void attend(Window& window, MeetingRig& rig, SoundServer& sound, FakeClaude& claude, int round, bool is_last) {
    window.press("Ctrl+3");
    window.fill("Meeting link", MeetingRig::meet_link);
    window.press("Enter");
    window.expect_text("Waiting to be let in");
    rig.decide(Admits);
    window.expect_text("Notetaker in the call");
    if (round == 0)
        window.screenshot("soak-meeting-in-call");

    std::this_thread::sleep_for(idle);
    sound.play({.hertz = 440, .seconds = 1}, Tone{.hertz = 1000, .seconds = 0.5});
    window.press("Ctrl+1");
    std::this_thread::sleep_for(idle);
    window.press("Ctrl+3");
    window.expect_text("Notetaker in the call");
    if (is_last)
        sound.crash();

    claude.play({recap});
    rig.decide(EndsMeeting);
    window.expect_text("is in your vault", toasts);
    if (is_last) {
        window.expect_text("The sound server stopped during the meeting");
        window.screenshot("soak-sound-server-stopped");
    } else if (round == 0) {
        window.screenshot("soak-meeting-recapped");
    }
    rig.decide(KeepsWaiting);
    std::this_thread::sleep_for(idle);
}

// Used for minutes as people use it: a meeting after another, with long pauses in between and during each.
TEST(Soak, FollowsBotMeetingsThroughLongPauses) {
    SoundServer sound;
    MeetingRig rig(KeepsWaiting);
    install_fake_whisper();
    AppSettings settings = transcribing_settings();
    settings.vault_path = use_vault();
    settings.meeting_storage_path = sandbox_path("recordings");
    MUST(save_settings(TestApp().app, settings));
    FakeClaude claude;
    Window window;
    FlatDescriptors descriptors(window);

    // A meeting takes about a minute, so they add up to ten.
    const auto started = std::chrono::steady_clock::now();
    for (int round = 0;; ++round) {
        SCOPED_TRACE(fmt::format("meeting {}", round));
        const bool is_last = std::chrono::steady_clock::now() - started >= 9min;
        attend(window, rig, sound, claude, round, is_last);
        descriptors.look();
        if (is_last)
            break;
    }
    window.press("Ctrl+3");
    window.expect_text("Recent");
    window.screenshot("soak-meetings");
    EXPECT_THAT(window.invoke("plugin:window|title"), IsOkWith("Kvaro"));
}

enum class Fate { Leaves, Crashes, Hangs };

/// A meeting page that goes to another site, or never answers again, once the server's "/fate" says so.
void serve_pages_with_a_fate(MeetingRig& rig) {
    rig.server().on("GET", "/fated",
                    {.headers = {{"Content-Type", "text/html"}}, .body = std::string(embedded::meet_page) + R"(<script>
                       setInterval(async () => {
                         const fate = await (await fetch("/fate")).text();
                         if (fate === "leave") location.href = "https://teams.microsoft.com/elsewhere";
                         if (fate === "hang") for (;;);
                       }, 200);
                     </script>)"});
    rig.server().on("GET", "/elsewhere", {.headers = {{"Content-Type", "text/html"}}, .body = "<p>Elsewhere"});
    rig.server().on("GET", "/fate", {.body = "live"});
}

/// Its pages' processes, as when they crash.
void kill_renderers() {
    for (const int process : MeetingRig::processes()) {
        const auto command = platform::read_file(fmt::format("/proc/{}/cmdline", process));
        if (command && command->contains("--type=renderer"))
            kill(process, SIGKILL);
    }
}

std::size_t kept_recordings() {
    std::size_t kept = 0;
    for (const auto& session : std::filesystem::directory_iterator(sandbox_path("recordings")))
        kept += std::filesystem::exists(session.path() / "system.wav") ? 1 : 0;
    return kept;
}

// A minute after its page has gone, whichever way, the notetaker leaves the call and says why, and its recording is
// kept.
TEST(Soak, LeavesCallsWhosePagesLeaveCrashOrHang) {
    SoundServer sound;
    MeetingRig rig(Admits);
    serve_pages_with_a_fate(rig);
    MUST(save_settings(TestApp().app, {.meeting_storage_path = sandbox_path("recordings")}));
    Window window;
    FlatDescriptors descriptors(window);

    // Each takes a little over a minute, so they add up to ten.
    const auto started = std::chrono::steady_clock::now();
    for (int round = 0; std::chrono::steady_clock::now() - started < 9min + 20s; ++round) {
        const auto fate = static_cast<Fate>(round % 3);
        SCOPED_TRACE(fmt::format("meeting {}", round));
        rig.server().on("GET", "/fate", {.body = "live"});
        window.press("Ctrl+3");
        window.fill("Meeting link", "https://meet.google.com/fated");
        window.press("Enter");
        window.expect_text("Notetaker in the call");
        sound.play({.hertz = 440, .seconds = 1}, Tone{.hertz = 1000, .seconds = 0.5});

        if (fate == Fate::Crashes)
            kill_renderers();
        else
            rig.server().on("GET", "/fate", {.body = fate == Fate::Leaves ? "leave" : "hang"});
        // A hung page takes the longest, since each look at it waits for its answer.
        std::this_thread::sleep_for(50s);
        window.expect_text("was gone for a minute, so Kvaro left it");
        window.expect_eventually("the recording is kept", [&] { return kept_recordings() == round + 1U; });
        if (round < 3)
            window.screenshot(fmt::format("soak-page-lost-{}", round));
        window.click("Dismiss");
        window.expect_no_text("was gone for a minute");
        descriptors.look();
    }
    EXPECT_THAT(window.invoke("plugin:window|title"), IsOkWith("Kvaro"));
}

}  // namespace
}  // namespace kvaro::testing
