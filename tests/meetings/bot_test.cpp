#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <thread>

#include "base/text.h"
#include "embedded/meet_page.h"
#include "embedded/teams_page.h"
#include "json/json.h"
#include "meetings/bot_clock.h"
#include "meetings/commands.h"
#include "settings/settings.h"
#include "support/driver.h"
#include "support/fake_whisper.h"
#include "support/matchers.h"
#include "support/meeting_rig.h"
#include "support/sound.h"
#include "support/test_app.h"

// Real Chromium joins the look-alike pages.

namespace kvaro::testing {
namespace {

using namespace std::chrono_literals;
using enum MeetingRig::Host;
using ::testing::Contains;
using ::testing::Each;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;
using ::testing::UnorderedElementsAre;

constexpr auto bot_name = R"(Zoë's "notes" \ $& {})";

/// The paths in the sandbox's folder `parent` whose names hold `part`.
std::vector<std::string> entries(const std::string& parent, std::string_view part = {}) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(sandbox_path(parent))) {
        if (entry.path().filename().string().contains(part))
            found.push_back(entry.path());
    }
    return found;
}

std::vector<std::string> throwaway_profiles() {
    return entries("tmp", "-chrome-");
}

constexpr auto nothing_is_left = [] { return MeetingRig::processes().empty() && throwaway_profiles().empty(); };

/// The inodes of the TCP sockets on this machine that accept connections.
std::set<std::string> listening_sockets() {
    std::set<std::string> found;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream lines(table);
        std::string line;
        std::getline(lines, line);
        while (std::getline(lines, line)) {
            // sl, local, remote, state, queues, timer, retransmits, uid, timeout, inode.
            const auto fields = split_whitespace(line);
            if (fields.size() > 9 && fields[3] == "0A")
                found.emplace(fields[9]);
        }
    }
    return found;
}

/// The listening sockets that a browser of ours or one of its helpers holds, as "process: socket".
std::vector<std::string> browser_listeners() {
    const std::set<std::string> listening = listening_sockets();
    std::vector<std::string> held;
    for (const int process : MeetingRig::processes()) {
        std::error_code gone;
        for (const auto& entry : std::filesystem::directory_iterator(fmt::format("/proc/{}/fd", process), gone)) {
            const std::string target = std::filesystem::read_symlink(entry, gone).string();
            const auto inode = strip_prefix(target, "socket:[");
            if (inode && listening.contains(std::string(inode->substr(0, inode->size() - 1))))
                held.push_back(fmt::format("{}: {}", process, target));
        }
    }
    return held;
}

Json join_state(const char* event_id, const char* phase) {
    return Json::Object{{"eventId", event_id}, {"phase", phase}};
}

/// Each item of `items`, or its `key`, as text.
std::vector<std::string> each(const Json& items, std::string_view key = {}) {
    std::vector<std::string> found;
    for (const Json& item : items.as_array() ? *items.as_array() : Json::Array{}) {
        const Json& value = key.empty() ? item : item[key];
        found.push_back(value.as_string() ? *value.as_string() : json::to_text(value));
    }
    return found;
}

/// Chromium's fake devices stand for the computer's camera and microphone. A bot names only its own, and hands over no
/// screen.
void expect_devices(const Json& media, bool computers_own) {
    SCOPED_TRACE(json::to_text(media));
    const auto devices = each(media["devices"]);
    if (computers_own) {
        // Without them the browser could hand over nothing anyway.
        EXPECT_THAT(devices, Contains(HasSubstr("Audio")));
        EXPECT_NE(media["screen"]["error"], "NotAllowedError");
    } else {
        EXPECT_THAT(devices, UnorderedElementsAre("Kvaro Notetaker camera", "Kvaro Notetaker microphone"));
        EXPECT_EQ(media["screen"], Json(Json::Object{{"error", "NotAllowedError"}}));
    }
    EXPECT_THAT(each(media["tracks"], "kind"), UnorderedElementsAre("audio", "video"));
    EXPECT_THAT(each(media["tracks"], "readyState"), Each("live"));
    for (const std::string& label : each(media["tracks"], "label"))
        EXPECT_EQ(std::ranges::find(devices, label) != devices.end(), computers_own) << label;
}

class Bot : public ::testing::Test {
protected:
    Bot() {
        add_meeting_commands(kvaro_->commands);
        MUST(save_settings(kvaro_->app, {.meet_bot_display_name = bot_name}));
    }

    BotClock& clock() { return kvaro_->app.state<BotClock>(); }

    /// The clock is left alone, as a browser needs real time to start.
    void join(const char* link, const char* event_id = "sync", Json end = {}) {
        MUST(kvaro_->call("join_conference_bot",
                          {{"joinUrl", link}, {"calendarEventId", event_id}, {"eventEndMs", std::move(end)}}));
    }

    std::future<Reply> start_join(const char* link) { return kvaro_->send("join_conference_bot", {{"joinUrl", link}}); }

    std::int64_t in_an_hour() { return clock().now() + std::chrono::milliseconds(1h).count(); }

    /// Moves the clock on in steps until `condition` holds. The usual steps do not add up to the lobby's limit.
    [[nodiscard]] bool hurry_until(FunctionRef<bool()> condition, std::chrono::milliseconds step = 500ms) {
        return eventually([&] {
            if (condition())
                return true;
            clock().advance(step);
            std::this_thread::sleep_for(50ms);
            return false;
        });
    }

    Reply hurry(std::future<Reply> reply) {
        if (!hurry_until([&] { return reply.wait_for(0s) == std::future_status::ready; }))
            abandon_test("The join never ended");
        return reply.get();
    }

    Json next_state(std::chrono::milliseconds step = 500ms) {
        if (!hurry_until([&] { return kvaro_->events.has("meet-bot:join-state"); }, step))
            abandon_test("No join state was reported");
        return kvaro_->events.next("meet-bot:join-state");
    }

    void await_request(std::string_view path) {
        if (!eventually([&] { return !rig_.server().requests(path).empty(); }))
            abandon_test(fmt::format("The browser never asked for {}", path));
    }

    MeetingRig rig_;
    std::optional<TestApp> kvaro_{std::in_place};
};

TEST_F(Bot, OnMeetShowsItsAvatarAndMutesItself) {
    join(MeetingRig::meet_link);
    const Json camera = rig_.report("camera");
    EXPECT_EQ(camera["width"], 1280);
    EXPECT_EQ(camera["height"], 720);
    rig_.report("muted");
}

TEST_F(Bot, OnTeamsNeedsNoSchemeAndJoinsWithoutCameraOrAudio) {
    join("teams.live.com/meet/1");
    const Json asked = rig_.report("asked");
    EXPECT_EQ(asked["link"], "https://teams.live.com/meet/1#browser");
    EXPECT_EQ(asked["camera"], false);
    EXPECT_EQ(asked["audio"], "none");
}

TEST_F(Bot, ThatIsReplacedWhileJoiningLeavesTheNewerOneRecording) {
    const SoundServer sound;
    MUST(save_settings(kvaro_->app, {.meeting_storage_path = sandbox_path("recordings")}));
    rig_.server().on("GET", "/slow", FakeServer::hang);
    auto first = start_join("https://meet.google.com/slow");
    await_request("/slow");

    join(MeetingRig::meet_link, "second");
    EXPECT_THAT(hurry(std::move(first)), Not(IsOk()));
    rig_.report("asked");
    EXPECT_EQ(next_state(), join_state("second", "in_call"));
    const auto sessions = entries("recordings");
    ASSERT_THAT(sessions, SizeIs(1));
    EXPECT_TRUE(std::filesystem::exists(sessions[0] + "/mic.wav.part"));
}

TEST_F(Bot, GivesWayToANewerOneWhichItsEndTimeDoesNotTouch) {
    rig_.decide(KeepsWaiting);
    join(MeetingRig::meet_link, "first", in_an_hour());
    join(MeetingRig::teams_link, "second");
    EXPECT_EQ(next_state(), join_state("first", "ended"));
    EXPECT_THAT(MeetingRig::processes(), Not(Contains(MeetingRig::browsers().at(0))));
    EXPECT_THAT(throwaway_profiles(), SizeIs(1));

    rig_.decide(Admits);
    EXPECT_EQ(next_state(), join_state("second", "in_call"));
    clock().advance(2h);
    rig_.decide(EndsMeeting);
    EXPECT_EQ(next_state(), join_state("second", "left"));
    EXPECT_TRUE(hurry_until(nothing_is_left));
}

TEST_F(Bot, NoOtherProcessCanReachItsBrowsers) {
    ASSERT_THAT(listening_sockets(), Not(IsEmpty())) << "The rig's own server listens";
    join(MeetingRig::meet_link);
    rig_.report("asked");
    EXPECT_GT(MeetingRig::processes().size(), 1);
    EXPECT_THAT(browser_listeners(), IsEmpty());

    MUST(kvaro_->call("join_google_meet_user", {{"meetUrl", MeetingRig::signed_in_meet_link}}));
    rig_.report("asked", 2);
    EXPECT_THAT(browser_listeners(), IsEmpty());
}

TEST_F(Bot, AUserKeepsTheirProfileFromOneMeetingToTheNext) {
    const auto join_as_user = [&](const char* event_id) {
        MUST(kvaro_->call("join_google_meet_user",
                          {{"meetUrl", MeetingRig::signed_in_meet_link}, {"calendarEventId", event_id}}));
    };
    join_as_user("first");
    EXPECT_EQ(rig_.report("asked")["cookie"], "");
    EXPECT_EQ(next_state(), join_state("first", "in_call"));

    join_as_user("second");
    EXPECT_EQ(rig_.report("asked", 2)["cookie"], "user=ada");
    EXPECT_EQ(next_state(), join_state("first", "ended"));
    EXPECT_EQ(next_state(), join_state("second", "in_call"));
    EXPECT_THAT(kvaro_->events.take_all("meet-recap:stash-pending"), IsEmpty());

    kvaro_.reset();
    EXPECT_TRUE(eventually(nothing_is_left));
    EXPECT_EQ(file_mode(MUST(app_data_dir()) + "/meet-user-profile"), 0700U);
}

TEST_F(Bot, AUserJoinsWithTheComputersCameraAndMicrophone) {
    MUST(kvaro_->call("join_google_meet_user", {{"meetUrl", MeetingRig::signed_in_meet_link}}));
    expect_devices(rig_.report("media-at-load"), true);
    expect_devices(rig_.report("media-in-call"), true);
}

TEST_F(Bot, GivesItsEarlyScriptToAWindowThatThePageOpensAfterAFailedFirstNavigation) {
    // As a user's click would let a window through.
    install_program("google-chrome",
                    fmt::format("exec '{}' --disable-popup-blocking \"$@\"", sandbox_path("bin/chromium")));
    const FakeServer::Headers html{{"Content-Type", "text/html"}};
    const std::string opens_window =
        std::string(embedded::meet_page) +
        R"(<script>open("https://teams.microsoft.com/window", "_blank", "noopener")</script>)";
    rig_.server().on_each("GET", "/opens-window", {{.status = 503}, {.headers = html, .body = opens_window}});
    rig_.server().on("GET", "/window", {.headers = html, .body = R"(<script>
                        const mediaAtLoad = navigator.mediaDevices.getUserMedia({ video: true, audio: true });
                      </script><script src="/meeting.js"></script>)"});
    join("https://meet.google.com/opens-window");
    EXPECT_THAT(rig_.server().requests("/opens-window"), SizeIs(2));

    Json window;
    const auto window_reported = [&] {
        for (const auto& request : rig_.server().requests("/report/media-at-load")) {
            if (request.json()["link"] == "https://teams.microsoft.com/window")
                window = request.json();
        }
        return window.as_object() != nullptr;
    };
    if (!eventually(window_reported))
        abandon_test("The page's window never reported");
    expect_devices(window, false);
}

struct Service {
    const char* name;
    const char* link;
    const char* not_loaded;
    /// Where its page goes when it leaves the meeting's site.
    const char* elsewhere;

    friend void PrintTo(const Service& service, std::ostream* out) { *out << service.name; }
};

class BotOn : public Bot, public ::testing::WithParamInterface<Service> {
protected:
    void ask_to_join(Json end = {}) {
        join(GetParam().link, "sync", std::move(end));
        EXPECT_EQ(rig_.report("asked")["name"], bot_name);
    }

    void expect_last_state(const char* phase) {
        EXPECT_EQ(next_state(), join_state("sync", phase));
        EXPECT_TRUE(hurry_until(nothing_is_left));
    }

    /// Answers the link with `response`, and gives the outcome of joining it.
    Reply join_answered_with(FakeServer::Response response) {
        rig_.server().on("GET", "/*", std::move(response));
        auto reply = start_join(GetParam().link);
        await_request("/*");
        return hurry(std::move(reply));
    }

    /// Joins a page of the meeting's site that goes to another site once told to.
    void ask_to_join_a_page_that_moves() {
        rig_.server().on("GET", "/moves-away", [elsewhere = GetParam().elsewhere](const FakeServer::Request& request) {
            const bool is_teams = request.header("Host").value_or("").starts_with("teams.");
            std::string page(is_teams ? embedded::teams_page : embedded::meet_page);
            page += fmt::format(R"(<script>
              setInterval(async () => {{ if ((await (await fetch("/move")).text()) === "now") location.href = "{}" }}, 200)
            </script>)",
                                elsewhere);
            return FakeServer::Response{.headers = {{"Content-Type", "text/html"}}, .body = page};
        });
        rig_.server().on("GET", "/elsewhere", {.headers = {{"Content-Type", "text/html"}}, .body = "<p>Elsewhere"});
        const std::string link = std::string(GetParam().link).substr(0, std::string_view(GetParam().link).find('/', 8));
        join((link + "/moves-away").c_str());
        rig_.report("asked");
    }

    void move_away() {
        rig_.server().on("GET", "/move", {.body = "now"});
        await_request("/elsewhere");
    }
};

INSTANTIATE_TEST_SUITE_P(
    Each, BotOn,
    ::testing::Values(Service{"Meet", MeetingRig::meet_link, "Meet page did not load in time",
                              "https://teams.microsoft.com/elsewhere"},
                      Service{"Teams", MeetingRig::teams_link,
                              "Teams did not load on the browser tab Kvaro controls (wrong debugger target?)",
                              "https://meet.google.com/elsewhere"}));

TEST_P(BotOn, StaysUntilTheMeetingEnds) {
    ask_to_join();
    EXPECT_EQ(kvaro_->events.take_all("meet-recap:stash-pending").size(), 1);
    EXPECT_EQ(file_mode(throwaway_profiles().at(0)), 0700U);
    EXPECT_EQ(next_state(), join_state("sync", "in_call"));
    clock().advance(1h);
    rig_.decide(EndsMeeting);
    expect_last_state("left");
}

TEST_F(Bot, HandsNoneOfTheComputersDevicesToAnyFrameOfTheMeeting) {
    join("https://meet.google.com/with-frames");
    expect_devices(rig_.report("media-in-empty-frame"), false);
    // The page and its cross-site frame report in either order.
    const Json reports[]{rig_.report("media-at-load", 1), rig_.report("media-at-load", 2)};
    for (const Json& report : reports)
        expect_devices(report, false);
    const std::string framed = "https://teams.microsoft.com/framed";
    EXPECT_TRUE(reports[0]["link"] == framed || reports[1]["link"] == framed);
}

// The page asks before any script of ours could run in it, and again once the bot's own have run.
TEST_P(BotOn, HandsTheMeetingNoneOfTheComputersDevices) {
    ask_to_join();
    expect_devices(rig_.report("media-at-load"), false);
    expect_devices(rig_.report("media-in-call"), false);
}

TEST_P(BotOn, GoesWhenRefused) {
    rig_.decide(Refuses);
    ask_to_join();
    expect_last_state("denied");
}

TEST_P(BotOn, GivesUpInTheLobby) {
    rig_.decide(KeepsWaiting);
    ask_to_join();
    EXPECT_EQ(next_state(1min), join_state("sync", "lobby_timeout"));
    EXPECT_TRUE(eventually(nothing_is_left));
}

TEST_P(BotOn, GivesUpInTheLobbyOnAPageThatHasMovedAway) {
    rig_.decide(KeepsWaiting);
    ask_to_join_a_page_that_moves();
    move_away();
    EXPECT_EQ(next_state(1min), join_state("sync", "lobby_timeout"));
    EXPECT_TRUE(eventually(nothing_is_left));
}

TEST_P(BotOn, LeavesACallWhosePageHasMovedAwayAndKeepsTheRecording) {
    const SoundServer sound;
    MUST(save_settings(kvaro_->app, {.meet_bot_display_name = bot_name, .meeting_storage_path = sandbox_path("rec")}));
    ask_to_join_a_page_that_moves();
    EXPECT_EQ(next_state(), join_state("sync", "in_call"));
    move_away();
    const std::int64_t moved = clock().now();
    EXPECT_EQ(next_state(2s), join_state("sync", "page_lost"));
    // Its last answer came at most one look and one step before it moved.
    const auto gone_for = std::chrono::milliseconds(clock().now() - moved);
    EXPECT_GE(gone_for, 55s);
    EXPECT_LE(gone_for, 70s);
    EXPECT_TRUE(hurry_until(nothing_is_left));
    const auto sessions = entries("rec");
    ASSERT_THAT(sessions, SizeIs(1));
    EXPECT_TRUE(eventually([&] { return std::filesystem::exists(sessions[0] + "/system.wav"); }));
}

TEST_P(BotOn, GoesWhenTheEventIsOver) {
    ask_to_join(in_an_hour());
    EXPECT_EQ(next_state(), join_state("sync", "in_call"));
    clock().advance(1h);
    expect_last_state("ended");
}

TEST_P(BotOn, NoticesThatItsBrowserHasGone) {
    rig_.decide(KeepsWaiting);
    join(GetParam().link);
    kill(MeetingRig::browsers().at(0), SIGKILL);
    expect_last_state("ended");
}

TEST_P(BotOn, EndsWithKvaro) {
    join(GetParam().link);
    EXPECT_GT(MeetingRig::processes().size(), 1);
    kvaro_.reset();
    EXPECT_THAT(throwaway_profiles(), IsEmpty());
    EXPECT_TRUE(eventually(nothing_is_left));
}

TEST_P(BotOn, FailsWhenTheMeetingCannotBeReached) {
    EXPECT_THAT(join_answered_with({.status = 503}),
                FailsWith(fmt::format("Failed to navigate browser to {} URL", GetParam().name)));
    EXPECT_TRUE(eventually(nothing_is_left));
}

TEST_P(BotOn, SaysWhyItsBrowserEndedAtOnce) {
    const struct {
        std::string_view script, failure;
    } cases[] = {
        {"echo 'Starting' >&2; echo ' The profile is locked ' >&2; echo >&2; exit 1",
         "The browser closed before Kvaro could reach it.\n\nIt ended with exit code 1: The profile is locked"},
        {"exit 3", "The browser closed before Kvaro could reach it.\n\nIt ended with exit code 3."},
        {"echo Killed >&2; kill -9 $$",
         "The browser closed before Kvaro could reach it.\n\nIt ended with signal 9: Killed"},
    };
    for (const auto& [script, failure] : cases) {
        install_program("google-chrome", script);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_THAT(start_join(GetParam().link).get(), FailsWith(failure));
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    }
    EXPECT_THAT(throwaway_profiles(), IsEmpty());
}

TEST_P(BotOn, FailsWhenTheLinkLeadsElsewhere) {
    FakeServer elsewhere;
    elsewhere.on("GET", "/sign-in", {.body = "Sign in"});
    EXPECT_THAT(join_answered_with({.status = 302, .headers = {{"Location", elsewhere.url("/sign-in")}}}),
                FailsWith(GetParam().not_loaded));
    EXPECT_TRUE(eventually(nothing_is_left));
}

TEST(WholeMeeting, LeadsFromALinkToAnExportedTranscript) {
    const SoundServer sound;
    MeetingRig rig;
    install_fake_whisper();
    AppSettings settings = transcribing_settings();
    settings.meeting_storage_path = sandbox_path("recordings");
    settings.meeting_transcript_export_path = sandbox_path("notes");
    MUST(save_settings(TestApp().app, settings));

    Driver kvaro;
    const auto next = [&](const std::string& event) { return MUST(json::parse(kvaro.next_event(event))); };
    kvaro.deep_link("kvaro://meet-join?url=https%3A%2F%2Fmeet.google.com%2Fabc&event-id=sync&summary=Launch");
    EXPECT_EQ(rig.report("asked")["name"], "Kvaro Notetaker");
    EXPECT_EQ(next("meet-bot:join-state"), join_state("sync", "in_call"));

    sound.play({.hertz = 440, .seconds = 1}, Tone{.hertz = 1000, .seconds = 1});
    rig.decide(EndsMeeting);
    EXPECT_EQ(next("meet-bot:join-state"), join_state("sync", "left"));

    const Json outcome = next("meet-transcript:complete");
    const std::string session = entries("recordings", "Launch").at(0);
    EXPECT_EQ(outcome["transcriptPath"], session + "/transcript.txt");
    EXPECT_NEAR(read_recording(session + "/system.wav").tone.hertz, 440, 20);
    EXPECT_NEAR(read_recording(session + "/mic.wav").tone.hertz, 1000, 50);
    EXPECT_EQ(file_content(session + "/transcript.txt"), fake_transcript);
    EXPECT_EQ(file_content(entries("notes", "-transcript.txt").at(0)), fake_transcript);
    EXPECT_TRUE(eventually(nothing_is_left));
}

}  // namespace
}  // namespace kvaro::testing
