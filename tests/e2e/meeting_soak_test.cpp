#include <chrono>
#include <thread>

#include <fmt/format.h>
#include <gmock/gmock.h>

#include "e2e/rig/window.h"
#include "e2e/vault_fixture.h"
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

}  // namespace
}  // namespace kvaro::testing
