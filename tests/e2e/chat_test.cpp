/*
 * Talks to the assistant through the window while a fake `claude` program plays prepared lines of
 * output or runs a shell script. Each question starts a run of that program, and its arguments and
 * input are recorded by run, counted from zero, so a test can check what the window sent as well
 * as what it shows. What a run plays is set before the message that starts it. A `pause` in the
 * lines holds an answer half done until `resume`, or until the turn is cut short.
 */
#include <chrono>
#include <filesystem>
#include <thread>

#include <fmt/core.h>
#include <gmock/gmock.h>

#include "base/text.h"
#include "base/utils.h"
#include "e2e/rig/window.h"
#include "e2e/vault_fixture.h"
#include "e2e/window_load.h"
#include "support/build.h"
#include "support/fake_claude.h"
#include "support/matchers.h"
#include "support/sandbox.h"

namespace kvaro::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Narrows a search to the conversation, as the same words may also stand in the message field, the
// history or a note.
const Css transcript{".chat-transcript"};
// The session id here is what a later run of the same conversation has to pass to `--resume`.
const std::string init = R"({"type":"system","subtype":"init","session_id":"first-session"})";
const std::string success = R"({"type":"result","is_error":false})";

// Wraps one content part, given as JSON, in a line of output. Tool results are spoken by "user",
// the rest by the assistant.
std::string says(std::string_view part, std::string_view speaker = "assistant") {
    return fmt::format(R"({{"type":"{}","message":{{"content":[{}]}}}})", speaker, part);
}

// The words go into the JSON as they are, so quotes and backslashes have to be escaped already: a
// `\n` in a raw string stays two characters here and becomes a line break when the JSON is read.
std::string text(std::string_view words) {
    return says(fmt::format(R"({{"type":"text","text":"{}"}})", words));
}

// Returns without waiting for an answer, and does not check that the message was sent.
void ask(Window& window, std::string_view question) {
    window.fill("Message", question);
    window.press("Enter");
}

// A conversation's title is its first question, so the title showing in the transcript means that
// the conversation has been loaded.
void reopen(Window& window, const std::string& title) {
    window.click("Chat history");
    window.click(title);
    window.expect_text(title, transcript);
}

TEST(Chat, StreamsAnAnswerAndResumesItAfterARestart) {
    const auto note = put_file(use_vault() + "/plan.md", "old");
    FakeClaude claude;
    // The pause falls between the tool's call and its result, so the checks up to `resume` see a
    // turn that is certainly still running.
    claude.play({init, says(R"({"type":"thinking","thinking":"The plan should say."})"), text("Let me **look**."),
                 says(R"({"type":"tool_use","id":"a","name":"Read","input":{"file_path":"plan.md"}})"),
                 FakeClaude::pause, says(R"({"type":"tool_result","tool_use_id":"a","content":"Ship it"})", "user"),
                 text(R"(Two things are due:\n\n- **Friday:** the launch\n- the `beta` review)"), success});
    Window window;
    window.expect_text("Ask your assistant");
    window.screenshot("chat-empty");
    window.click("plan");
    window.fill("Note text", "Ship it");
    ask(window, "What is due?");
    window.expect_text("Let me look.", transcript);
    window.expect_visible("Stop");
    // Checked once, without waiting: the edit typed just before the question has to be on disk by
    // the time the assistant answers, or it would read the old text.
    EXPECT_EQ(file_content(note), "Ship it");
    EXPECT_THAT(claude.input(), HasSubstr("plan.md"));

    claude.resume();
    window.expect_text("Friday: the launch", transcript);
    window.expect_gone("Stop");
    // Typed but not sent, so that the restart has a draft to bring back.
    window.fill("Message", "Half a thought");
    window.restart();
    window.expect_value("Message", "Half a thought");
    reopen(window, "What is due?");
    window.click("Thinking");
    window.click(Css{".chat-step:has(b) > button"});
    window.expect_text("The plan should say.", transcript);
    window.expect_text("Ship it", transcript);

    claude.play({init, text("Nothing else."), success});
    window.select("Model", "Opus 4.6");
    window.click("Auto-approve");
    ask(window, "Anything else?");
    window.expect_text("Nothing else.", transcript);
    // Index 1 is the second run. It resumes the session that the first run's `init` line
    // announced, across the restart.
    EXPECT_THAT(join(claude.arguments(1), " "),
                ::testing::AllOf(HasSubstr("--dangerously-skip-permissions --resume first-session"),
                                 HasSubstr("--model claude-opus-4-6")));
    window.screenshot("chat-answer");

    window.click("Chat history");
    window.expect_visible("Delete “What is due?”");
    window.screenshot("chat-history");
    window.press("Escape");
    window.expect_gone("Delete “What is due?”");
    window.expect_visible("Message");
    window.click("Chat history");
    // One deletion empties the history, which shows that the second question joined the first
    // conversation instead of starting another.
    window.click("Delete “What is due?”");
    window.click("Delete");
    window.expect_text("No conversations yet");
}

// An agent that talks without end costs the window what the answer's first and last parts hold, and Stop and Quit
// answer within a second or two however fast it talks.
TEST(Chat, AnAnswerWithoutEndLeavesTheWindowItsMemoryAndItsSpeed) {
    use_vault();
    FakeClaude claude;
    // The script goes through `fmt::format`, so its own braces are doubled and the single `{}`
    // receives the `init` line. The loop neither sleeps nor ends by itself: lines come as fast as
    // the shell can print them.
    claude.run(fmt::format(R"(record_input; printf '%s\n' '{}'
n=0
while :; do
    n=$((n + 1))
    printf '{{"type":"assistant","message":{{"content":[{{"type":"text","text":"Line %d of an answer without end."}}]}}}}\n' "$n"
done)",
                           init));
    Window window;
    const int kvaro = WindowProcesses::find("kvaro").value_or(0);
    const int page = WindowProcesses::find("WebKitWebProces", kvaro).value_or(0);
    // A process that is not found gives 0, and the test stops here, as the figures below would
    // mean nothing.
    ASSERT_GT(kvaro, 0);
    ASSERT_GT(page, 0);
    const size_t kvaro_at_rest = WindowProcesses::memory(kvaro, "VmRSS");
    ask(window, "Talk");
    window.expect_text("of an answer without end.", transcript);
    // The page's baseline is taken after two seconds of output, so that the cost of a first
    // screenful is not counted as growth. Kvaro's own was taken before the question.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const size_t page_after_a_screen = WindowProcesses::memory(page, "VmRSS");

    // A minute of load gives a leak time to exceed the bounds below.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const UnderLoad load =
        measure_under_load(window, kvaro, page, [&] { return std::chrono::steady_clock::now() > end; });
    window.expect_text("more parts of this answer, left out here", transcript);
    window.screenshot("chat-answer-without-end");
    fmt::print(
        "Kvaro at rest {} KiB, at most {} KiB; the page after a screen {} KiB, at most {} KiB; the slowest of {} "
        "writes "
        "{:.0f} ms\n",
        kvaro_at_rest, load.kvaro_most, page_after_a_screen, load.page_most, load.writes, load.slowest_write_ms);
    auto start = std::chrono::steady_clock::now();
    // Not by name: "Stopped" holds it.
    const Css stop{"[aria-label='Stop']"};
    window.click(stop);
    window.expect_gone(stop);
    const auto stopping = std::chrono::steady_clock::now() - start;
    fmt::print("Stop took {} ms\n", std::chrono::duration_cast<std::chrono::milliseconds>(stopping).count());
    // Nobody scrolled: the view has followed the reply to its end, though parts were dropped above it all along.
    window.expect_eventually("the reply's end in view", [&] {
        // The sum is the distance in pixels hidden below the view. With a height of 5000, a scroll
        // position of 4390 and a view of 600, 10 are left, which counts as the end.
        return window.evaluate(R"((() => {
            const view = document.querySelector(".chat-transcript");
            return view.scrollHeight - view.scrollTop - view.clientHeight < 24;
        })())") == true;
    });
    // Memory is in KiB, so `64 << 10` is 65,536 KiB, or 64 MiB above the baseline.
    EXPECT_LT(load.page_most, page_after_a_screen + (64 << 10)) << "The page's process";
    // The sanitizers make Kvaro several times slower and larger: its own bounds hold for the optimised build.
    if (!is_sanitized) {
        EXPECT_LT(load.kvaro_most, kvaro_at_rest + (64 << 10)) << "Kvaro";
        // Within a frame or two of the page's own work. It runs with no other test beside it (see CMakeLists.txt):
        // beside a suite of window tests the machine's load would set how long a write waits.
        EXPECT_LT(load.slowest_write_ms, 100);
    }
    EXPECT_LT(stopping, std::chrono::seconds(1));

    ask(window, "Talk again");
    window.expect_visible(stop);
    // Lets the second answer flow for a while, so that quitting is timed against a busy agent and
    // not an idle one.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    start = std::chrono::steady_clock::now();
    window.press("Ctrl+q");
    // The exit code has to be 0 in every build; only the time limit below is left out under the
    // sanitizers.
    EXPECT_EQ(window.expect_to_end(), 0);
    const auto quitting = std::chrono::steady_clock::now() - start;
    fmt::print("Quit took {} ms\n", std::chrono::duration_cast<std::chrono::milliseconds>(quitting).count());
    if (!is_sanitized) {
        EXPECT_LT(quitting, std::chrono::seconds(2));
    }
}

TEST(Chat, KeepsATurnThatIsCutShortAndResumesOnlyInItsOwnVault) {
    use_vault();
    FakeClaude claude;
    // Nothing resumes this run, so the turn is still open when the window quits.
    claude.play({init, text("Half an answer"), FakeClaude::pause});
    Window window;
    ask(window, "Take your time");
    window.expect_text("Half an answer", transcript);
    EXPECT_EQ(window.quit(), 0);

    // The vault changes while no window is running, so the second window starts in the other one
    // and finds the conversation of the first.
    use_vault(sandbox_path("other"));
    Window reopened;
    reopen(reopened, "Take your time");
    reopened.expect_text("Half an answer Stopped", transcript);
    reopened.expect_text("another vault", transcript);

    claude.play({init, says(R"({"type":"tool_use","id":"a","name":"Bash"})"), FakeClaude::pause});
    ask(reopened, "Go on");
    reopened.expect_text("Bash", transcript);
    reopened.click("Stop");
    reopened.expect_text("Cancelled", transcript);
    // The conversation goes on, but its session belongs to the other vault, so this run has to
    // start a new one.
    EXPECT_THAT(claude.arguments(1), Not(::testing::Contains("--resume")));
}

TEST(Chat, ShowsFailuresAndKeepsTheDraft) {
    use_vault();
    // No fake assistant exists yet, so the first message cannot be sent and has to stay in the
    // field.
    Window window({.theme = Theme::Dark});
    window.resize(800, 600);
    window.expect_text("Set up the assistant");
    ask(window, "Write it down");
    window.expect_text("Set up the assistant first");
    window.expect_value("Message", "Write it down");
    window.screenshot("chat-unsent");

    // Created while the window is open: sending again has to find the assistant without a restart.
    FakeClaude claude;
    claude.play(
        {init, says(R"({"type":"tool_use","id":"a","name":"Write","input":{"file_path":"a.md"}})"),
         says(R"({"type":"tool_result","tool_use_id":"a","content":"No leave","is_error":true})", "user"),
         R"({"type":"result","is_error":true,"result":"Overloaded","permission_denials":[{"tool_name":"Write"}]})"});
    // `play` prints the lines prepared above, and the script then writes to its error stream. The
    // four texts expected below thus come from four places: the tool's result, the denied
    // permissions, the final result and the error stream.
    claude.run("record_input; play; echo 'Out of luck' >&2");
    window.click("Send");
    for (const auto* shown : {"No leave", "Not allowed: Write", "Overloaded", "Out of luck"})
        window.expect_text(shown, transcript);
    window.expect_no_text("Set up the assistant first");
    window.screenshot("chat-failure");
}

TEST(Chat, AnUnsentMessagesErrorGoesWithItsTextAndWithTheVault) {
    const auto vault = use_vault();
    // The folder chooser starts there, so that accepting is all it takes.
    const auto other = sandbox_path("other");
    std::filesystem::create_directories(other);
    MUST(save_settings(TestApp().app, {.vault_path = vault, .local_vault_path = other}));
    Window window;
    window.expect_text("Set up the assistant");
    ask(window, "Write it down");
    window.expect_text("Set up the assistant first");
    // Emptying the field is enough to clear the error, without another attempt to send.
    window.fill("Message", "");
    window.expect_no_text("Your message was not sent");
    window.screenshot("chat-unsent-cleared");

    ask(window, "Write it down");
    window.expect_text("Set up the assistant first");
    window.click("Switch vault");
    window.click("Open a folder");
    // The chooser is a desktop window outside the page, so `xdotool` has to work it. Each round
    // looks for it again and presses its accept key, until the saved settings name the other
    // folder; a key sent before the chooser is ready does no harm.
    window.expect_eventually("The other folder is chosen", [&] {
        if (window.desktop().xdotool({"search", "--onlyvisible", "--name", "^Choose a folder", "windowfocus"}))
            window.desktop().xdotool({"key", "alt+s"});
        return MUST(load_settings(TestApp().app)).vault_path == other;
    });
    window.expect_visible("Message");
    window.expect_no_text("Your message was not sent");
    // Only the error goes with the vault; the draft itself stays.
    window.expect_value("Message", "Write it down");
    window.screenshot("chat-unsent-switched");
}

TEST(Chat, AnswersAToolCall) {
    use_vault();
    FakeClaude claude;
    // The run ends right after its question, without a result for the tool, so the answer has to
    // go out in a second run.
    claude.play({init,
                 says(R"({"type":"tool_use","id":"q","name":"AskUserQuestion","input":{"questions":[{"question":)"
                      R"("Which day?","options":[{"label":"Monday","description":"Sooner"},{"label":"Friday"}]}]}})"),
                 success});
    Window window;
    window.resize(800, 600);
    ask(window, "Plan the launch");
    window.click("Friday");
    window.screenshot("chat-question");
    // Prepared before the click, because answering starts the next run at once.
    claude.play({init, text("Friday it is."), success});
    window.click("Answer");
    window.expect_text("Friday it is.", transcript);
    // The chosen option goes back as the result of tool call "q", with the question before it:
    // "Which day? Friday".
    EXPECT_THAT(claude.input(1), HasSubstr(R"("content":"Which day? Friday","is_error":false,"tool_use_id":"q")"));
}

TEST(Chat, SendsAPastedImage) {
    use_vault();
    FakeClaude claude;
    claude.play({init, text("A dot."), success});
    Window window;
    const auto image = put_file(
        sandbox_path("dot.png"),
        MUST(base64_decode(
            "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==")));
    // An X clipboard is served by the program that owns it, so `xclip` is kept in the foreground
    // by `-quiet` and lives as long as this object.
    const Child clipboard({.program = "xclip",
                           .arguments = {"-quiet", "-selection", "clipboard", "-target", "image/png", image},
                           .environment = window.desktop().environment()});
    window.click("Message");
    // Pasting is repeated because `xclip` may not own the clipboard yet at the first key press.
    window.expect_eventually("Pasting", [&] {
        window.press("Ctrl+v");
        return window.evaluate("!!document.querySelector('.chat-attachment')") == Json(true);
    });
    window.screenshot("chat-image");
    window.click("Send");
    window.expect_visible(Css{".chat-asked img"});
    EXPECT_THAT(claude.input(), HasSubstr(R"("data":"iVBOR)"));
}

TEST(Chat, RunsNothingThatAnAnswerHolds) {
    use_vault();
    // Holds single quotes only, since `text` puts it into JSON unescaped.
    const std::string hostile =
        "<img src=x onerror='window.ran=1'><script>window.ran=1</script>"
        "<iframe srcdoc='<script>top.ran=1</script>'></iframe>"
        "<a href='javascript:window.ran=1'>bait</a>";
    FakeClaude claude;
    // The same markup arrives three ways: as an answer's text, as a line that is not JSON, and as
    // the question itself.
    claude.play({text(hostile), hostile, success});
    Window window;
    ask(window, hostile);
    // Clicking the link tries its `javascript:` address, which loading the page alone would not.
    window.click(Css{".chat-reply a"});
    window.expect_gone("Stop");
    EXPECT_EQ(window.evaluate("'ran' in window || !!document.querySelector('main :is(script, iframe, [onerror])')"),
              Json(false));
}

}  // namespace
}  // namespace kvaro::testing
