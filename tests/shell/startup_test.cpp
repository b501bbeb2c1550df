/*
 * Follows what reaches the program from outside, a command line or a link, through its parsing to
 * an event for the page or to a joined meeting. Some tests run the driver as a process and
 * exchange lines with it; others build a `Backend` in this process, whose callback fills an
 * `EventLog`. Several of them register a listener by `plugin:event|listen` only after the start,
 * to show that the event was kept for it. The tests with a `MeetingRig` also look at which
 * browsers run and which link they were given.
 */
#include <array>
#include <future>

#include "meetings/bot_slot.h"
#include "meetings/meet_os_recording.h"
#include "shell/backend.h"
#include "shell/cli_meet.h"
#include "support/driver.h"
#include "support/matchers.h"
#include "support/meeting_rig.h"
#include "support/sandbox.h"
#include "support/test_app.h"

namespace kvaro::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::IsSupersetOf;
using ::testing::Not;
using ::testing::SizeIs;
using ::testing::StartsWith;

TEST(CommandLine, ReadsAMeeting) {
    EXPECT_FALSE(parse_command_line({}).value().join);

    // Mixes `--name=value` with `--name value`. The URL keeps the `=` of its own query, a value
    // may begin with `-` or `[`, and 010 is read as decimal 10, not as octal 8.
    const auto line = parse_command_line({"meet", "join", "--url=https://m/a?b=c", "--event-id", "e1", "--summary",
                                          "[Team, weekly]", "--start-ms", "-5", "--end-ms", "010"});
    const MeetJoin join = line.value().join.value();
    EXPECT_EQ(std::tie(join.url, join.event_id, join.summary, join.start_ms, join.end_ms),
              std::tuple("https://m/a?b=c", "e1", "[Team, weekly]", -5, 10));

    const MeetJoin bare = parse_command_line({"meet", "join", "--url", "u"}).value().join.value();
    EXPECT_FALSE(bare.event_id || bare.summary || bare.start_ms || bare.end_ms);
}

TEST(CommandLine, HelpAndMistakesEndTheProgram) {
    // A parse that ends the program gives the exit code as its error: 0 after help, 2 after a
    // mistake. The number in the fifth case is one more than a signed 64-bit integer can hold, and
    // must be refused rather than wrapped.
    const std::pair<std::vector<std::string>, int> cases[] = {
        {{"--help"}, 0},
        {{"meet", "join", "--help"}, 0},
        {{"meet"}, 2},
        {{"meet", "join"}, 2},
        {{"meet", "join", "--url", "u", "--end-ms", "9223372036854775808"}, 2},
        {{"https://example.com"}, 2},
    };
    for (const auto& [arguments, code] : cases) {
        const auto line = parse_command_line(arguments);
        // A line that parses yields -1, which is neither expected code, so a case that is wrongly
        // accepted fails here.
        EXPECT_EQ(line ? -1 : line.error(), code) << ::testing::PrintToString(arguments);
    }
}

TEST(CommandLine, LinkCannotBringOptions) {
    // When a link comes first, the words after it are not read as a command: `join` stays empty
    // although a complete `meet join --url u` follows.
    const auto line = parse_command_line({"kvaro://auth?a", "meet", "join", "--url", "u"}).value();
    EXPECT_THAT(line.links, ElementsAre("kvaro://auth?a"));
    EXPECT_FALSE(line.join);
}

TEST(DeepLinks, SignInLinksReachThePageAndNeverTheLog) {
    Driver driver;
    EXPECT_THAT(driver.call("plugin:deep-link|get_current"), IsOkWith("null"));
    driver.deep_link("kvaro://mistyped?code=secret");
    driver.deep_link("kvaro://auth?token=secret%20+");
    driver.deep_link("kvaro://dropbox-oauth-callback?code=secret");
    // The payload is JSON text, hence the inner quotation marks. The link arrives as it was sent,
    // with `%20` and `+` not decoded. The mistyped link raises neither event, and the last of the
    // three links is the one that `get_current` gives.
    EXPECT_EQ(driver.next_event("auth:callback"), R"("kvaro://auth?token=secret%20+")");
    const std::string last = R"("kvaro://dropbox-oauth-callback?code=secret")";
    EXPECT_EQ(driver.next_event("dropbox:oauth-callback-url"), last);
    EXPECT_THAT(driver.call("plugin:deep-link|get_current"), IsOkWith(last));
    EXPECT_EQ(driver.quit(), 0);
    // The log is complete only after `quit`; looking for something absent any earlier could miss a
    // line that is still to come.
    EXPECT_THAT(driver.log_lines(), Not(Contains(HasSubstr("secret"))));
}

TEST(DeepLinks, MeetingLinkIsDecodedAndNeedsAUrl) {
    Driver driver;
    driver.deep_link("kvaro://meet-join?event-id=e1");
    // Decoding turns `+` into a space, `%22` into a quotation mark and `%0A` into a line feed. `x`
    // is not a number and so counts as absent, while `#top` must not spoil the -7 before it. The
    // slash ahead of the query makes no difference.
    driver.deep_link("kvaro://meet-join/?url=https%3A%2F%2Fm%2Fa&summary=A+%22b%22%0A&start-ms=x&end-ms=-7#top");
    EXPECT_EQ(driver.quit(), 0);
    EXPECT_THAT(driver.log_lines(), IsSupersetOf({
                                        "[Kvaro] ❌ Deep link meet-join missing required 'url' parameter",
                                        R"(  - event-id: Some("e1"))",
                                        R"(  - summary: Some("A \"b\"\n"))",
                                        "  - end-ms: Some(-7)",
                                        "[Kvaro] Spawning meet join task for: https://m/a",
                                    }));
    // Both links have their parameters logged, but only the one with a URL starts a join.
    // `start-ms` is None for both: missing from the first link and unreadable in the second.
    EXPECT_THAT(driver.log_lines(), Contains(HasSubstr("Spawning")).Times(1));
    EXPECT_THAT(driver.log_lines(), Contains("  - start-ms: None").Times(2));
}

TEST(DeepLinks, AFailedJoinIsToldOnceThePageListens) {
    Driver driver;
    // `+` decodes to one space, so the parameter is present and the link is accepted; it is the
    // join that then finds the URL empty. The event below still carries the space.
    driver.deep_link("kvaro://meet-join?url=+");
    // Waiting for the log line makes sure that the failure came before the page listens, so the
    // event read below must have been kept. Without this the listener might be there first and the
    // test would show nothing.
    ASSERT_TRUE(eventually([&] {
        return std::ranges::count(driver.log_lines(), "[Kvaro] ❌ Conference join FAILED: Join URL is required") == 1;
    }));
    MUST(driver.call("plugin:event|listen", {{"event", "meet-bot:join-failed"}}));
    EXPECT_EQ(driver.next_event("meet-bot:join-failed"), R"({"error":"Join URL is required","url":" "})");
}

TEST(CommandLine, AMeetingIsJoinedAtTheFirstStartAndAtALaterOne) {
    // Both entry points take a `CommandLine`, so one body serves them through a pointer to member,
    // with a new back end and event log in each round.
    for (const auto start : {&Backend::app_setup, &Backend::on_second_instance}) {
        EventLog events;
        Backend backend(
            {}, [&](std::string_view name, const std::string& payload) { events.add(name, payload); }, [] {});
        (backend.*start)(parse_command_line({"meet", "join", "--url", "https://elsewhere.test/"}).value());
        // The listener comes after the start, so a join that has already failed by now must still
        // be reported to it.
        backend.commands().dispatch("plugin:event|listen", Json::Object{{"event", "meet-bot:join-failed"}},
                                    [](const Reply&) {});
        EXPECT_EQ(events.next("meet-bot:join-failed")["url"], "https://elsewhere.test/");
    }
}

TEST(OutsideJoins, AskThePageAndStartNothing) {
    // The URL begins with an encoded space, which must be gone from the request: `by_link` expects
    // the bare link.
    const std::string link =
        fmt::format("kvaro://meet-join?url=%20{}&event-id=e1&summary=Sync&start-ms=5&end-ms=9", MeetingRig::meet_link);
    const auto asked_by_line = parse_command_line({"meet", "join", "--url", MeetingRig::meet_link}).value();
    const auto asked_by_link = parse_command_line({link}).value();
    // Options that were not given are expected as null rather than left out. The whole object is
    // compared, so a member too many or too few fails as well.
    const Json by_line =
        Json::Object{{"url", MeetingRig::meet_link}, {"eventId", nullptr}, {"summary", nullptr},
                     {"startMs", nullptr},           {"endMs", nullptr},   {"meetingInProgress", false}};
    const Json by_link = Json::Object{
        {"url", MeetingRig::meet_link}, {"eventId", "e1"}, {"summary", "Sync"}, {"startMs", 5}, {"endMs", 9},
        {"meetingInProgress", false}};
    const std::tuple<void (Backend::*)(const CommandLine&), CommandLine, Json> cases[] = {
        {&Backend::app_setup, asked_by_line, by_line},
        {&Backend::on_second_instance, asked_by_line, by_line},
        {&Backend::app_setup, asked_by_link, by_link},
        {&Backend::on_second_instance, asked_by_link, by_link},
    };
    for (const auto& [start, line, request] : cases) {
        EventLog events;
        Backend backend(
            {}, [&](std::string_view name, const std::string& payload) { events.add(name, payload); }, [] {});
        (backend.*start)(line);
        // The page may still be loading, so the question waits for it.
        EXPECT_THAT(events.take_all("meet-bot:join-requested"), IsEmpty());
        backend.commands().dispatch("plugin:event|listen", Json::Object{{"event", "meet-bot:join-requested"}},
                                    [](const Reply&) {});
        EXPECT_EQ(events.next("meet-bot:join-requested"), request);
        // Being asked about does not count as a meeting, even once the page has received the
        // question.
        EXPECT_FALSE(meeting_in_progress(backend.app()));
    }
}

/// A back end with a window, which listens, as the page does, for the links that it is to ask about.
struct AskingBackend {
    // Declared before `backend`, whose callback writes to it, so that it is built first and
    // destroyed last.
    EventLog events;
    // The callback keeps `this`, so the object must stay at the address where it was built.
    Backend backend{
        {}, [this](std::string_view name, const std::string& payload) { events.add(name, payload); }, [] {}};

    AskingBackend() {
        // An empty command line leaves no question waiting, so the first request that a test reads
        // comes from its own link.
        backend.app_setup({});
        backend.commands().dispatch("plugin:event|listen", Json::Object{{"event", "meet-bot:join-requested"}},
                                    [](const Reply&) {});
    }
};

TEST(OutsideJoins, TheQuestionSaysWhenARecordingWouldEnd) {
    AskingBackend asking;
    auto& [events, backend] = asking;
    // Filling the slot is enough to count as a recording in progress; no recorder has to run.
    backend.app().state<MeetRecordingState>().active.emplace();
    backend.on_second_instance(parse_command_line({"meet", "join", "--url", MeetingRig::teams_link}).value());
    EXPECT_EQ(events.next("meet-bot:join-requested")["meetingInProgress"], true);
    // The question alone must leave the recording running.
    EXPECT_TRUE(backend.app().state<MeetRecordingState>().active);
}

// Without a page to ask, the driver joins only when that ends nothing, also while the first bot's browser starts.
TEST(OutsideJoins, DriverRefusesToEndARunningMeeting) {
    MeetingRig rig(MeetingRig::Host::KeepsWaiting);
    Driver kvaro;
    MUST(kvaro.call("plugin:event|listen", {{"event", "meet-bot:join-failed"}}));
    const auto refused = [&] { return MUST(json::parse(kvaro.next_event("meet-bot:join-failed"))); };
    const std::string error = "A meeting is in progress, and without a window nobody can be asked whether to leave it";

    // Either link may win, so the test learns the result from the refusal: if that names links[0],
    // then links[1] was joined, and the other way round.
    const std::array links{std::string(MeetingRig::meet_link), std::string(MeetingRig::teams_link)};
    for (const std::string& link : links)
        kvaro.deep_link(fmt::format("kvaro://meet-join?url={}", link));
    const Json first = refused();
    EXPECT_EQ(first["error"], error);
    const std::string joined = first["url"] == links[0] ? links[1] : links[0];
    // Teams's launcher adds a fragment on its way to the meeting.
    EXPECT_THAT(rig.report("asked")["link"].string_or(""), StartsWith(joined));

    // This is refused whichever link won before: even a link to the meeting that is already
    // running counts as a new join.
    kvaro.deep_link(fmt::format("kvaro://meet-join?url={}", links[0]));
    EXPECT_EQ(refused(), Json(Json::Object{{"url", links[0]}, {"error", error}}));
    // One browser, still among the running processes, shows that the refusals neither started a
    // second one nor ended the first.
    EXPECT_THAT(MeetingRig::browsers(), SizeIs(1));
    EXPECT_THAT(MeetingRig::processes(), Contains(MeetingRig::browsers().at(0)));
    EXPECT_EQ(kvaro.quit(), 0);
}

// A join counts as a meeting from the moment it is accepted, not only once its browser runs.
TEST(OutsideJoins, DuringAStartingJoinFailInTheDriver) {
    const MeetingRig rig(MeetingRig::Host::KeepsWaiting);
    // Holding the browsers back keeps the join unfinished until `let_browsers_start`, so the link
    // is certain to arrive in between.
    MeetingRig::hold_browsers_back();
    Driver kvaro;
    MUST(kvaro.call("plugin:event|listen", {{"event", "meet-bot:join-failed"}}));
    // `call` would wait here for a reply that cannot come while the browsers are held back, so the
    // request is sent now and awaited after their release.
    const auto joined = kvaro.send("join_conference_bot", {{"joinUrl", MeetingRig::meet_link}});
    MeetingRig::await_browser_starts(1);
    kvaro.deep_link(fmt::format("kvaro://meet-join?url={}", MeetingRig::teams_link));
    EXPECT_EQ(MUST(json::parse(kvaro.next_event("meet-bot:join-failed"))),
              Json(Json::Object{{"url", MeetingRig::teams_link},
                                {"error",
                                 "A meeting is in progress, and without a window nobody can be asked "
                                 "whether to leave it"}}));
    MeetingRig::let_browsers_start();
    EXPECT_THAT(kvaro.await(joined), IsOkWith("null"));
    EXPECT_EQ(rig.report("asked")["link"], MeetingRig::meet_link);
    EXPECT_THAT(MeetingRig::browsers(), SizeIs(1));
    EXPECT_EQ(kvaro.quit(), 0);
}

// A join counts from the moment that its command is read, before its task has begun, so a link in the same write
// finds it.
TEST(OutsideJoins, InTheSameWriteAsAJoinFailInTheDriver) {
    const MeetingRig rig(MeetingRig::Host::KeepsWaiting);
    Driver kvaro;
    MUST(kvaro.call("plugin:event|listen", {{"event", "meet-bot:join-failed"}}));
    // Both messages go out in one write, because `send_line` adds only the final line feed. The
    // second literal is not raw, so its `\n` is a real line break, and `{{` gives a single brace.
    // The id is written by hand: `send` counts up from 1 and has used only 1 so far, so 100 cannot
    // clash.
    kvaro.send_line(fmt::format(R"({{"id":100,"cmd":"join_conference_bot","args":{{"joinUrl":"{}"}}}})"
                                "\n{{\"deepLink\":\"kvaro://meet-join?url={}\"}}",
                                MeetingRig::meet_link, MeetingRig::teams_link));
    EXPECT_EQ(MUST(json::parse(kvaro.next_event("meet-bot:join-failed")))["url"], MeetingRig::teams_link);
    EXPECT_THAT(kvaro.await(Driver::RequestId{100}), IsOkWith("null"));
    EXPECT_EQ(rig.report("asked")["link"], MeetingRig::meet_link);
    EXPECT_THAT(MeetingRig::browsers(), SizeIs(1));
    EXPECT_EQ(kvaro.quit(), 0);
}

TEST(OutsideJoins, RightAfterAJoinAskTheWindow) {
    const MeetingRig rig(MeetingRig::Host::KeepsWaiting);
    MeetingRig::hold_browsers_back();
    AskingBackend asking;
    auto& [events, backend] = asking;
    // Nothing waits for the browser to start before the link follows, so the join may have got no
    // further than being dispatched, and must already count as a meeting.
    backend.commands().dispatch("join_conference_bot", Json::Object{{"joinUrl", MeetingRig::meet_link}},
                                [](const Reply&) {});
    backend.on_second_instance(
        parse_command_line({fmt::format("kvaro://meet-join?url={}", MeetingRig::teams_link)}).value());
    EXPECT_EQ(events.next("meet-bot:join-requested")["meetingInProgress"], true);
    MeetingRig::let_browsers_start();
    EXPECT_EQ(rig.report("asked")["link"], MeetingRig::meet_link);
    // Ends the bot that was joined, whose host would otherwise keep it waiting.
    kill_meet_chrome_child(backend.app());
}

// The user, asked, may leave the starting meeting for the new one, which it then gives way to.
TEST(OutsideJoins, DuringAStartingJoinAskTheWindow) {
    const MeetingRig rig(MeetingRig::Host::KeepsWaiting);
    MeetingRig::hold_browsers_back();
    AskingBackend asking;
    auto& [events, backend] = asking;
    // Returns at once with a future, so that two joins can overlap. The callback shares ownership
    // of the promise, which therefore outlives this call until the reply has come.
    const auto join = [&](const char* link) {
        auto reply = std::make_shared<std::promise<Reply>>();
        backend.commands().dispatch("join_conference_bot", Json::Object{{"joinUrl", link}},
                                    [reply](Reply joined) { reply->set_value(std::move(joined)); });
        return reply->get_future();
    };

    auto first = join(MeetingRig::meet_link);
    MeetingRig::await_browser_starts(1);
    backend.on_second_instance(
        parse_command_line({fmt::format("kvaro://meet-join?url={}", MeetingRig::teams_link)}).value());
    EXPECT_EQ(events.next("meet-bot:join-requested")["meetingInProgress"], true);
    // This join plays the part of the user's consent. Both browsers are still held back, so it
    // overtakes a first join that has not finished: the first must fail with the error below, and
    // the second go through.
    auto second = join(MeetingRig::teams_link);
    MeetingRig::await_browser_starts(2);
    MeetingRig::let_browsers_start();
    EXPECT_THAT(first.get(), FailsWith("A meeting that was joined later took the place of this one"));
    EXPECT_THAT(second.get(), IsOk());
    EXPECT_THAT(rig.report("asked")["link"].string_or(""), StartsWith(MeetingRig::teams_link));
    kill_meet_chrome_child(backend.app());
    EXPECT_FALSE(meeting_in_progress(backend.app()));
}

TEST(DeepLinks, LinkOfAStartWaitsUntilThePageListens) {
    EventLog events;
    Backend backend({}, [&](std::string_view name, const std::string& payload) { events.add(name, payload); }, [] {});
    // Waits for the reply, so the listener is registered by the time this returns.
    const auto listen = [&] {
        std::promise<Reply> reply;
        auto answered = reply.get_future();
        backend.commands().dispatch("plugin:event|listen", Json::Object{{"event", "auth:callback"}},
                                    [reply = std::move(reply)](Reply id) mutable { reply.set_value(std::move(id)); });
        MUST(answered.get());
    };

    backend.app_setup({.links = {"kvaro://auth?1"}});
    EXPECT_THAT(events.take_all("auth:callback"), IsEmpty());
    listen();
    listen();
    backend.on_second_instance({.links = {"kvaro://auth?2"}});
    EXPECT_THAT(events.take_all("auth:callback"), ElementsAre("kvaro://auth?1", "kvaro://auth?2"));
}

}  // namespace
}  // namespace kvaro::testing
