#include <chrono>
#include <thread>

#include "base/text.h"
#include "meetings/bot_browser.h"
#include "meetings/bot_scripts.h"
#include "meetings/devtools.h"
#include "meetings/meeting_bots.h"
#include "platform/process.h"
#include "support/failure.h"
#include "support/fake_server.h"
#include "support/matchers.h"
#include "support/sandbox.h"
#include "support/sound.h"

// Real Chromium on a sound server with a microphone, and none of the fake devices that the other meeting tests give
// it: what the bot's browser reaches here, it would reach on the user's computer.

namespace kvaro::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

/// What a document gets of the devices: the microphone's label or the error, "screen" or the error, and the labels of
/// the devices that it may name.
constexpr std::string_view survey = R"js((async (devices) => {
  const microphone = await devices.getUserMedia({ audio: true }).then((s) => s.getAudioTracks()[0].label, (e) => e.name);
  const screen = await Promise.race([
    devices.getDisplayMedia({ video: true }).then(() => "screen", (e) => e.name),
    new Promise((resolve) => setTimeout(() => resolve("no answer"), 2000)),
  ]);
  const named = (await devices.enumerateDevices()).map((device) => device.label).filter((label) => label);
  return [microphone, screen, ...named].join("|");
}))js";

/// The survey in each document that the page can make: itself, a window that it opens and uses at once, a window of
/// its own address, and a sandboxed frame written in place.
const std::string roads = fmt::format(R"js((async () => {{
  const survey = {0};
  const opened = window.open("about:blank", "_blank");
  const framed = await new Promise((resolve) => {{
    window.onmessage = (event) => resolve(event.data);
    const frame = document.createElement("iframe");
    frame.sandbox = "allow-scripts";
    frame.srcdoc = "<script>(" + survey + ")(navigator.mediaDevices).then((got) => parent.postMessage(got, '*'))</" + "script>";
    document.body.append(frame);
  }});
  window.open(location.href + "?window", "_blank");
  return JSON.stringify({{ page: await survey(navigator.mediaDevices), blank: await survey(opened.navigator.mediaDevices), framed }});
}})())js",
                                      survey);

std::vector<std::string> answers(const Json& surveyed) {
    if (!surveyed.as_string())
        abandon_test("A document was not surveyed: " + json::to_text(surveyed));
    std::vector<std::string> got;
    for (const std::string_view answer : split(*surveyed.as_string(), '|'))
        got.emplace_back(answer);
    return got;
}

class BotDevices : public ::testing::Test {
protected:
    BotDevices() {
        server_.on("GET", "/*", FakeServer::Response{.headers = {{"Content-Type", "text/html"}}, .body = "<p>page"});
    }

    struct Outcome {
        Json roads;
        /// Of the window that the page opened at its own address.
        std::string window;
        /// The recording streams of the microphone while speech recognition ran.
        std::vector<std::string> recording;
    };

    /// Opens the page in a browser with the bot's switches or a user's, and the bot's early script or none.
    Outcome visit(bool bot_switches, bool early_script) {
        auto profile = MUST(BrowserProfile::create_throwaway("devices-"));
        std::vector<std::string> arguments{
            "--user-data-dir=" + profile.path(), "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--no-proxy-server",
            // As a user's click would let a window through.
            "--disable-popup-blocking", "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"};
        if (bot_switches) {
            const auto devices = MUST(bot_device_switches(profile.path()));
            arguments.insert(arguments.end(), devices.begin(), devices.end());
        }
        arguments.emplace_back("about:blank");
        const BotBrowser browser =
            MUST(BotBrowser::start("/usr/bin/chromium", std::move(arguments), std::move(profile)));
        MUST(browser.await_debugger(30s));
        const auto& devtools = browser.devtools();
        if (!eventually([&] { return cdp_find_page_target(devtools).has_value(); }))
            abandon_test("Chromium never opened a tab");
        const std::string tab = MUST(cdp_find_page_target(devtools));
        std::optional<NewDocumentScript> early;
        if (early_script)
            early = MUST(NewDocumentScript::create(devtools, tab, bot_media_script()));
        MUST(cdp_navigate_and_grant(devtools, tab, server_.url("/")));
        if (!eventually([&] { return cdp_evaluate(devtools, tab, "document.readyState") == "complete"; }))
            abandon_test("The page never loaded");

        Outcome outcome{.roads = MUST(json::parse(MUST(cdp_evaluate(devtools, tab, roads))))};
        std::string window;
        if (!eventually([&] {
                const auto found = cdp_find_meet_target(devtools, "?window");
                return found && !(window = *found).empty();
            }))
            abandon_test("The page's window never opened");
        if (!eventually([&] { return cdp_evaluate(devtools, window, "document.readyState") == "complete"; }))
            abandon_test("The page's window never loaded");
        outcome.window = MUST(cdp_evaluate(devtools, window, fmt::format("({})(navigator.mediaDevices)", survey)));

        MUST(cdp_run_script(devtools, tab, R"js(
          const Recognition = window.SpeechRecognition ?? window.webkitSpeechRecognition;
          new Recognition().start();)js"));
        std::this_thread::sleep_for(2s);
        outcome.recording = recording_streams();
        return outcome;
    }

    /// The streams that clients record from the sound server, leaving out the microphone's own from the room.
    static std::vector<std::string> recording_streams() {
        const auto listed = MUST(platform::run({"pactl", {"list", "short", "source-outputs"}}));
        std::vector<std::string> streams;
        for (const std::string_view line : split(listed.output, '\n')) {
            if (const auto fields = split_whitespace(line); fields.size() > 2 && fields[2] != "-")
                streams.emplace_back(line);
        }
        return streams;
    }

    SoundServer sound_;
    FakeServer server_{FakeServer::Scheme::Http};
};

TEST_F(BotDevices, AUsersBrowserReachesTheMicrophoneByEveryRoad) {
    const Outcome user = visit(false, false);
    SCOPED_TRACE(json::to_text(user.roads));
    // A sandboxed frame is refused by Chromium's own rule, and hears no names.
    EXPECT_EQ(user.roads["framed"], "SecurityError|NotAllowedError");
    for (const char* road : {"page", "blank"}) {
        const auto got = answers(user.roads[road]);
        EXPECT_EQ(got.front(), "Default") << road;
        EXPECT_THAT(got, Contains(HasSubstr("Monitor"))) << road;
    }
    EXPECT_THAT(user.window, StartsWith("Default|"));
    EXPECT_THAT(user.window, HasSubstr("Monitor"));
    EXPECT_THAT(user.recording, Not(IsEmpty()));
}

// Its switches alone, for whatever the early script misses.
TEST_F(BotDevices, ABotsBrowserReachesNoDeviceByAnyRoad) {
    const Outcome bot = visit(true, false);
    SCOPED_TRACE(json::to_text(bot.roads));
    for (const char* road : {"page", "blank"})
        EXPECT_EQ(bot.roads[road], "NotAllowedError|NotAllowedError") << road;
    EXPECT_EQ(bot.roads["framed"], "SecurityError|NotAllowedError");
    EXPECT_EQ(bot.window, "NotAllowedError|NotAllowedError");
    EXPECT_THAT(bot.recording, IsEmpty());
}

TEST_F(BotDevices, ABotsEarlyScriptReachesTheWindowsThatThePageOpens) {
    const Outcome bot = visit(true, true);
    SCOPED_TRACE(json::to_text(bot.roads));
    const std::string own =
        "MediaStreamAudioDestinationNode|NotAllowedError|Kvaro Notetaker camera|Kvaro Notetaker microphone";
    EXPECT_EQ(bot.roads["page"], own);
    EXPECT_EQ(bot.roads["blank"], own);
    EXPECT_EQ(bot.window, own);
    EXPECT_EQ(bot.roads["framed"], "SecurityError|NotAllowedError");
    EXPECT_THAT(bot.recording, IsEmpty());
}

}  // namespace
}  // namespace kvaro::testing
