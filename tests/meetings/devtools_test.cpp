/*
 * Tests the DevTools client and the cdp_ functions built on it, mostly against a bash script that
 * plays the browser on a message pipe. ScriptedBrowser starts the script and hands out the client;
 * a test makes its calls and then asks for the commands the script wrote down, which it compares
 * as text, so ids and the order of keys matter. Ids count up from 1 on each connection, and the
 * scripted replies rely on that. The last test repeats the main steps with real Chromium.
 */
#include "meetings/devtools.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <iterator>
#include <map>
#include <utility>

#include "base/cancellation.h"
#include "base/text.h"
#include "json/json.h"
#include "meetings/chromium_tab.h"
#include "platform/process.h"
#include "support/matchers.h"
#include "support/meeting_rig.h"
#include "support/sandbox.h"

namespace kvaro::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
using namespace std::chrono_literals;
using Replies = std::vector<std::string>;

/// `ask` reads the next command and writes it down, `say` sends a message, as a browser does on its pipe.
constexpr std::string_view prelude = R"sh(
ask() { IFS= read -r -d '' command <&3 || exit 0; printf '%s\n' "$command"; }
say() { printf '%s\0' "$1" >&4; }
)sh";

/// A browser played by bash, whose arguments are the script's.
class ScriptedBrowser {
public:
    // The script reads commands from descriptor 3 and writes messages to descriptor 4, with a NUL
    // byte ending each. Its standard output is a separate pipe that carries the log of commands.
    explicit ScriptedBrowser(std::string_view script, const Replies& arguments = {}) {
        // After -c and the script, bash takes the next word as $0. "browser" fills that place, so
        // that the arguments start at $1 and "$@" holds all of them.
        std::vector<std::string> command{"-c", fmt::format("{}{}", prelude, script), "browser"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        auto [process, pipe] = MUST(platform::Process::start_with_message_pipe({"bash", std::move(command)},
                                                                               {.output = platform::Stream::Pipe}));
        process_.emplace(std::move(process));
        browser_ = DevTools::create(std::move(pipe));
    }

    /// Answers each command with the next of `replies`, and ends after one more.
    static ScriptedBrowser answering(const Replies& replies) {
        // The last ask is for the detach command that many calls send after their answer. Without
        // it the script would end too early to write that command down. If nothing more comes, ask
        // ends the script when the pipe closes.
        return ScriptedBrowser(R"(for reply in "$@"; do ask; say "$reply"; done; ask)", replies);
    }

    ScriptedBrowser(ScriptedBrowser&&) = default;

    const std::shared_ptr<DevTools>& browser() const { return browser_; }

    /// Hangs up, waits for the script to end and gives the commands that it read.
    Replies commands() {
        // Has to come before communicate: a script that waits in ask ends only when its pipe
        // closes. A caller must therefore hold no copy of the pointer by now, and browser() gives
        // null afterwards.
        browser_.reset();
        const auto result = MUST(process_->communicate());
        Replies lines;
        for (const auto line : split(result.output, '\n')) {
            if (!line.empty())
                lines.emplace_back(line);
        }
        return lines;
    }

private:
    // Declared before browser_ and so destroyed after it, which closes the pipe before the process
    // is let go.
    std::optional<platform::Process> process_;
    std::shared_ptr<DevTools> browser_;
};

// The id has to be the number of the command it answers: reply(2) gives {"id":2,"result":{}}.
std::string reply(int id, std::string_view result = "{}") {
    return fmt::format(R"({{"id":{},"result":{}}})", id, result);
}

// Opens the session "S", which the expected commands below then name.
std::string attached(int id) {
    return reply(id, R"({"sessionId":"S"})");
}

std::string targets(int id, Json::Array infos) {
    return reply(id, json::to_text(Json(Json::Object{{"targetInfos", std::move(infos)}})));
}

Json target(std::string_view id, std::string_view type, std::string_view url) {
    return Json::Object{{"targetId", id}, {"type", type}, {"url", url}, {"attached", false}};
}

std::string detach(int id) {
    return fmt::format(R"({{"id":{},"method":"Target.detachFromTarget","params":{{"sessionId":"S"}}}})", id);
}

// What a session must send so that frames and workers below it are attached too, and held before
// they run until they are released.
std::string auto_attach(int id, std::string_view session) {
    return fmt::format(R"({{"id":{},"method":"Target.setAutoAttach","params":{{"autoAttach":true,"flatten":true,)"
                       R"("waitForDebuggerOnStart":true}},"sessionId":"{}"}})",
                       id, session);
}

// The same command without a session, addressed to the browser itself, which is how windows opened
// by a page are reported.
std::string browser_auto_attach(int id) {
    return fmt::format(R"({{"id":{},"method":"Target.setAutoAttach","params":{{"autoAttach":true,"flatten":true,)"
                       R"("waitForDebuggerOnStart":true}}}})",
                       id);
}

TEST(DevTools, ChoosesAmongThePagesThatCanBeSteered) {
    // The iframe has the wanted host in its URL but is still passed over, since its type is not
    // "page".
    const Json::Array none{target("f", "iframe", "https://meet.test/"), target("w", "service_worker", "https://m/")};
    const Json::Array some{target("first", "page", "https://MEET.test/"),
                           target("second", "page", "https://a.test/?to=meet.test")};
    // Each call below sends one command, so the seven replies are used up in order, the first
    // being an error.
    auto scripted =
        ScriptedBrowser::answering({R"({"id":1,"error":{}})", targets(2, none), targets(3, none), targets(4, some),
                                    targets(5, some), targets(6, some), targets(7, some)});
    const auto& browser = scripted.browser();
    EXPECT_THAT(cdp_find_page_target(browser), FailsWith(StartsWith("CDP error: ")));
    EXPECT_THAT(cdp_find_page_target(browser), FailsWith("no page in Chrome debugger yet"));
    EXPECT_THAT(cdp_find_meet_target(browser, "meet.test"), FailsWith("no Meet tab in Chrome debugger yet"));
    EXPECT_THAT(cdp_find_page_target(browser), IsOkWith("first"));
    // The first page has the text in capitals and is not chosen here; the second has it in its
    // query and is. cdp_tab_shows, below, does accept the first page for the same text.
    EXPECT_THAT(cdp_find_meet_target(browser, "meet.test"), IsOkWith("second"));
    EXPECT_THAT(cdp_tab_shows(browser, "first", {"b.test", "meet.test"}), IsOkWith(true));
    EXPECT_THAT(cdp_tab_shows(browser, "first", {"a.test"}), IsOkWith(false));
    EXPECT_THAT(scripted.commands(), Contains(R"({"id":1,"method":"Target.getTargets","params":{}})"));
}

TEST(DevTools, GrantsTheDevicesOnlyToAnOriginThatWasReached) {
    const std::string grant = R"({"id":3,"method":"Browser.grantPermissions","params":)"
                              R"({"origin":"https://m.test","permissions":["audioCapture","videoCapture"]}})";
    const std::string attach = R"({"id":1,"method":"Target.attachToTarget","params":{"flatten":true,"targetId":"T"}})";
    const struct {
        std::string url, reply;
        Result<void> outcome;
        Replies later_commands;
    } cases[] = {
        {"https://m.test/a?b", reply(2), {}, {grant, detach(4)}},
        {"https://m.test", R"({"id":2,"error":{}})", {}, {grant, detach(4)}},
        {"https://m.test", reply(2, R"({"errorText":"net::ERR_ABORTED"})"), {}, {grant, detach(4)}},
        {"https://m.test", reply(2, R"({"errorText":"net::X"})"), fail("CDP navigation failed: net::X"), {detach(3)}},
        {"about:blank", reply(2), {}, {detach(3)}},
        {"HTTPS://m.test", reply(2), {}, {detach(3)}},
    };
    // A navigation that is answered with an error or with net::ERR_ABORTED still leads to the
    // grant, as command 3, and the detach is then 4. With another errorText the call fails, and
    // about:blank or a scheme in capitals succeeds without a grant; in those cases the detach is
    // command 3. The bindings are copies, because the list of commands is extended below.
    for (auto [url, answer, outcome, commands] : cases) {
        // The third reply answers the grant or, where there is none, the detach.
        auto scripted = ScriptedBrowser::answering({attached(1), answer, reply(3)});
        EXPECT_EQ(cdp_navigate_and_grant(scripted.browser(), "T", url), outcome) << answer;
        const auto navigate = R"({"id":2,"method":"Page.navigate","params":{"url":")" + url + R"("},"sessionId":"S"})";
        commands.insert(commands.begin(), {attach, navigate});
        EXPECT_EQ(scripted.commands(), commands) << answer;
    }
}

TEST(DevTools, JudgesTheReplyToAScript) {
    // An "error" key counts even when it is null, and exceptionDetails outweigh a value that is
    // present. has_run marks the replies where the script ran but gave no string: cdp_evaluate
    // fails on them, while cdp_run_script does not look at the value.
    const struct {
        std::string reply;
        std::string_view failure;
        bool has_run;
    } cases[] = {
        {R"({"id":3,"error":null,"result":{"result":{"value":"a"}}})", "CDP error: ", false},
        {R"({"id":3,"result":{"exceptionDetails":{},"result":{"value":"a"}}})", "Meet script: ", false},
        {R"({"id":3,"result":{"result":{"value":1}}})", "CDP expected string value: ", true},
        {R"({"id":3})", "CDP expected string value: ", true},
    };
    for (const auto& [answer, failure, has_run] : cases) {
        // The failure quotes the whole reply after its prefix, so the expected text is simply the
        // two joined.
        const Replies replies{attached(1), reply(2), answer};
        const Error error{std::string(failure) + answer};
        // Every call gets a browser of its own, because the replies carry the fixed ids 1 to 3.
        EXPECT_THAT(cdp_evaluate(ScriptedBrowser::answering(replies).browser(), "T", "f()"), FailsWith(error.text));
        EXPECT_EQ(cdp_run_script(ScriptedBrowser::answering(replies).browser(), "T", "f()"),
                  has_run ? Result<void>() : fail(error));
    }
    // The reply to the attach has no sessionId, so there is no session to run the script in.
    EXPECT_THAT(cdp_evaluate(ScriptedBrowser::answering({reply(1)}).browser(), "T", "f()"),
                FailsWith(StartsWith("CDP could not attach to the tab: ")));
}

TEST(DevTools, FindsItsReplyAmongOtherMessages) {
    ScriptedBrowser scripted(R"(
ask; say '{"id":1,"result":{"sessionId":"S"}}'
ask; say '{"id":2}'
ask
for noise in '{' '' '{"method":"e","sessionId":"S"}' '{"id":2}' '{"id":3.0}' '{"id":"3"}' '{"id":4}'; do say "$noise"; done
say "{\"id\":3,\"result\":{\"result\":{\"value\":\"\\u00e9$(head -c 3000000 /dev/zero | tr '\0' x)\"}}}"
ask)");
    // EXPECT_TRUE keeps a failure from printing three million characters.
    EXPECT_TRUE(cdp_evaluate(scripted.browser(), "T", "f()") == "é" + std::string(3'000'000, 'x'));
    EXPECT_THAT(scripted.commands(),
                ElementsAre(R"({"id":1,"method":"Target.attachToTarget","params":{"flatten":true,"targetId":"T"}})",
                            R"({"id":2,"method":"Runtime.enable","params":{},"sessionId":"S"})",
                            R"({"id":3,"method":"Runtime.evaluate","params":{"awaitPromise":true,)"
                            R"json("expression":"f()","userGesture":false},"sessionId":"S"})json",
                            detach(4)));
}

// A command starts with {"id": and that is six characters, so ${second:6:1} is the digit of its
// id. This works for ids below ten.
TEST(DevTools, GivesEachCallerItsOwnReply) {
    // Answers the second command first.
    ScriptedBrowser scripted(R"(
ask; first=$command; ask; second=$command
say "{\"id\":${second:6:1},\"result\":\"for ${second:6:1}\"}"
say "{\"id\":${first:6:1},\"result\":\"for ${first:6:1}\"}"
ask)");
    const auto& browser = scripted.browser();
    // Both threads wait on one connection at the same time, and either may send first, so it is
    // not known beforehand which call gets id 1.
    auto first = std::async(std::launch::async, [&] { return browser->call("A"); });
    auto second = std::async(std::launch::async, [&] { return browser->call("B"); });
    const Json a = MUST(first.get()).value["result"], b = MUST(second.get()).value["result"];
    std::map<std::string, std::string> reply_for;
    // The log tells which id each method was given. If B was sent first, as command 1, its caller
    // must have received "for 1" and the caller of A "for 2".
    for (const std::string& command : scripted.commands()) {
        const Json sent = MUST(json::parse(command));
        reply_for[*sent["method"].as_string()] = fmt::format("for {}", *sent["id"].as_u64());
    }
    EXPECT_EQ(a, reply_for.at("A"));
    EXPECT_EQ(b, reply_for.at("B"));
}

TEST(DevTools, TellsWhyNoReplyCame) {
    const struct {
        std::string_view after_command;
        // When set, a TimeLimit shorter than the call's own 100 ms is in force, and the call must
        // then report a cancellation instead of a timeout.
        std::optional<std::chrono::milliseconds> limit;
        std::string failure;
    } cases[] = {
        {"sleep 10", {}, "CDP response timeout"},
        {"while say '{\"method\":\"e\"}'; do :; done", {}, "CDP response timeout"},
        {"exit 0", {}, "CDP connection closed"},
        {"sleep 10", 20ms, cancelled().error().text},
    };
    // The endless events show that the 100 ms cover the whole wait: a message that is not the
    // reply must not start the time anew.
    for (const auto& [after_command, limit, failure] : cases) {
        ScriptedBrowser scripted(fmt::format("ask; {}", after_command));
        std::optional<TimeLimit> interruption;
        if (limit)
            interruption.emplace(*limit);
        EXPECT_THAT(scripted.browser()->call("Ask", {}, std::nullopt, 100ms), FailsWith(failure)) << after_command;
    }
}

TEST(DevTools, AKeptSessionIsReadUntilItIsDropped) {
    // The 32 messages of about a million characters come before the script reads its sixth
    // command. "Then" is thus answered only after all of them have been taken off the pipe.
    ScriptedBrowser scripted(R"(
ask; say '{"id":1,"result":{"sessionId":"S"}}'
ask; say '{"id":2}'
ask; say '{"id":3}'
ask; say '{"id":4}'
ask; say '{"id":5}'
# More than the pipe holds.
for count in $(seq 32); do say "{\"method\":\"e\",\"params\":\"$(head -c 1000000 /dev/zero | tr '\0' ' ')\"}"; done
ask; say '{"id":6}'
ask; ask)");
    {
        // Sends commands 1 to 5. Leaving the block drops the session, which sends 7 and 8: the
        // browser stops attaching new windows, and the tab is detached. That has to happen before
        // commands() closes the pipe.
        const auto script = MUST(NewDocumentScript::create(scripted.browser(), "T", "f()"));
        EXPECT_THAT(scripted.browser()->call("Then"), IsOk());
    }
    EXPECT_THAT(scripted.commands(),
                ElementsAre(R"({"id":1,"method":"Target.attachToTarget","params":{"flatten":true,"targetId":"T"}})",
                            R"({"id":2,"method":"Page.enable","params":{},"sessionId":"S"})",
                            R"({"id":3,"method":"Page.addScriptToEvaluateOnNewDocument",)"
                            R"json("params":{"source":"f()"},"sessionId":"S"})json",
                            auto_attach(4, "S"), browser_auto_attach(5), R"({"id":6,"method":"Then","params":{}})",
                            R"({"id":7,"method":"Target.setAutoAttach","params":{"autoAttach":false,)"
                            R"("flatten":true,"waitForDebuggerOnStart":false}})",
                            detach(8)));
}

// The script sends its events only after the five commands of create have been answered, so
// whatever the client sends from command 6 on is its response to them.
TEST(DevTools, AKeptSessionGivesTheScriptToEachFrameBeforeItStarts) {
    // Frames and workers of the tab, a frame of one of its frames, frames that are not of the tab, or no longer, and
    // the browser's windows: the tab once more, and one that a page opened.
    ScriptedBrowser scripted(R"(
attached() { say "{\"method\":\"Target.attachedToTarget\",\"sessionId\":\"$1\",\"params\":{\"sessionId\":\"$2\",\"targetInfo\":{\"type\":\"$3\"},\"waitingForDebugger\":true}}"; }
ask; say '{"id":1,"result":{"sessionId":"S"}}'
for id in 2 3 4 5; do ask; say "{\"id\":$id}"; done
say '{"method":"Target.attachedToTarget","sessionId":"S","params":{}}'
attached S frame iframe
attached S worker worker
attached elsewhere stranger iframe
attached frame inner iframe
say '{"method":"Target.detachedFromTarget","sessionId":"S","params":{"sessionId":"frame"}}'
attached frame late iframe
window() { say "{\"method\":\"Target.attachedToTarget\",\"params\":{\"sessionId\":\"$1\",\"targetInfo\":{\"type\":\"page\",\"targetId\":\"$2\"},\"waitingForDebugger\":true}}"; }
window again T
window popup P
attached S last worker
until [[ $command == *'"sessionId":"last"'* ]]; do ask; done)");
    {
        const auto script = MUST(NewDocumentScript::create(scripted.browser(), "T", "f()"));
        // The script ends when it reads a command for the session "last", which it attached after
        // all the others. Waiting for that while the session is still held keeps the commands of
        // its end out of the list.
        EXPECT_TRUE(eventually([&] { return scripted.browser()->has_ended(); }));
    }
    const Replies commands = scripted.commands();
    // The comparison starts at the sixth command, and begin() + 5 is valid only if there are five.
    ASSERT_GE(commands.size(), 5u);
    const auto released = [](int id, std::string_view session) {
        return fmt::format(R"({{"id":{},"method":"Runtime.runIfWaitingForDebugger","params":{{}},"sessionId":"{}"}})",
                           id, session);
    };
    // The release comes last, since a frame that runs earlier would start without the script.
    // Auto-attach is set on the frame as well, so that frames inside it are reported in turn.
    const auto given = [&](int id, std::string_view session) {
        return Replies{
            fmt::format(R"({{"id":{},"method":"Page.enable","params":{{}},"sessionId":"{}"}})", id, session),
            fmt::format(
                R"json({{"id":{},"method":"Page.addScriptToEvaluateOnNewDocument","params":{{"source":"f()"}},)json"
                R"("sessionId":"{}"}})",
                id + 1, session),
            auto_attach(id + 2, session), released(id + 3, session)};
    };
    // Ids 6 to 9 go to the frame, 10 to the worker, which is released without the script, 11 to 14
    // to the inner frame, 15 to the tab seen again, 16 to 19 to the popup and 20 to the last
    // worker. "stranger" and "late" get nothing, as their parent sessions are unknown or already
    // detached.
    Replies expected = given(6, "frame");
    expected.push_back(released(10, "worker"));
    std::ranges::copy(given(11, "inner"), std::back_inserter(expected));
    expected.push_back(released(15, "again"));
    std::ranges::copy(given(16, "popup"), std::back_inserter(expected));
    expected.push_back(released(20, "last"));
    EXPECT_EQ(Replies(commands.begin() + 5, commands.end()), expected);
}

TEST(DevTools, SteersChromium) {
    const ChromiumTab chromium;
    const auto& browser = chromium.browser();
    const std::string& tab = chromium.tab();

    // Comes before the navigation, because the script is run in documents created after it was
    // added.
    const auto script = MUST(NewDocumentScript::create(browser, tab, "window.early = location.host"));
    EXPECT_TRUE(eventually([&] { return cdp_navigate_and_grant(browser, tab, MeetingRig::meet_link).has_value(); }));
    // The value is a promise, so this also shows that its result is awaited. It is asked for
    // repeatedly, as the new page may not be there yet.
    EXPECT_TRUE(
        eventually([&] { return cdp_evaluate(browser, tab, "Promise.resolve(window.early)") == "meet.google.com"; }));
    EXPECT_THAT(cdp_run_script(browser, tab, "throw 1"), FailsWith(StartsWith("Meet script: ")));
    EXPECT_THAT(cdp_navigate_and_grant(browser, tab, "https://nowhere.test/"), FailsWith(HasSubstr("net::ERR_")));
}

}  // namespace
}  // namespace kvaro::testing
