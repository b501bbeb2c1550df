/*
 * Runs one window through two passes over a table of actions, with a pause longer than WebKit's
 * idle limit before each, to check that page and back end still reach each other afterwards. A
 * `Desk` holds what the actions share: the vault and its remote, the fake assistant, and what
 * earlier rounds have already created. Texts and names carry the round number, so that a result of
 * the first pass can't be taken for one of the second. Each round ends in the notes, where the
 * next one expects to start.
 */
#include <chrono>
#include <filesystem>
#include <thread>

#include <fmt/format.h>
#include <gmock/gmock.h>

#include "e2e/rig/window.h"
#include "e2e/vault_fixture.h"
#include "support/fake_claude.h"
#include "support/git.h"
#include "support/matchers.h"
#include "support/sandbox.h"
#include "support/test_app.h"

namespace kvaro::testing {
namespace {

namespace fs = std::filesystem;

// WebKit lets go of the script engine behind the page's messages after ten idle seconds. Each round waits longer, so
// that whatever follows meets an engine that has been let go of.
constexpr auto idle = std::chrono::seconds(12);

const Css transcript{".chat-transcript"};
const std::string meeting = "Launch-20200314-090000";

/// A user's things: a vault in git, an assistant, a recorded meeting.
struct Desk {
    GitRemote remote{GitFiles{{"plan.md", "first\n"}}};
    // Members are initialized in the order of their declaration, so `remote` has to stand above
    // this one, which clones it.
    std::string vault = remote.clone("vault");
    FakeClaude claude;
    // Whatever plays a turn has to count it, paused or not. Chat takes turn 0 in round 2 and the
    // recap turn 1 in round 4, so the chat of round 10 resumes turn 2.
    int turns = 0;  // The agent's turns so far, for `FakeClaude::resume`.
    bool has_schedule = false;
    bool has_recap = false;

    Desk() {
        // Saved before the window starts, because the test builds the desk first. The app
        // therefore opens with this vault from the beginning.
        AppSettings settings{.vault_path = vault, .vault_type = "git_drive"};
        settings.meeting_storage_path = sandbox_path("recordings");
        MUST(save_settings(TestApp().app, settings));
        put_file(sandbox_path("recordings/" + meeting + "/transcript.txt"),
                 "=== System (playback / speakers) ===\n\nWe ship on Friday.\n\n=== Microphone ===\n\nAgreed.\n");
    }

    /// A file that appears from outside, so that after the pause the back end speaks first.
    void drop_in(Window& window, int round) const {
        const auto name = fmt::format("Inbox {}.md", round);
        put_file(vault + "/" + name, "from outside\n");
        // The row has to appear without any click, so the back end must notice the file and tell
        // the page by itself.
        window.expect_visible(row(name));
    }
};

void edit_note(Window& window, Desk& desk, int round) {
    const auto text = fmt::format("Plan, take {}", round);
    window.click(row("plan.md"));
    window.fill("Note text", text);
    window.expect_eventually("Pushing the note", [&] { return desk.remote.content("plan.md") == text; });
}

void commit_by_hand(Window& window, Desk& desk, int round) {
    const auto message = fmt::format("Filed by hand {}", round);
    window.click("Changes");
    window.fill("Commit message", message);
    window.click("Commit and push");
    window.expect_eventually("Pushing the commit", [&] { return desk.remote.last_message() == message; });
}

/// The answer is held across a pause of its own.
void chat(Window& window, Desk& desk, int round) {
    const auto question = fmt::format("Question {}", round);
    const auto says = [round](std::string_view words) {
        // Doubled braces are literal ones to fmt; the single pair takes the words and the round,
        // giving "Looking into 2" in round 2.
        return fmt::format(R"({{"type":"assistant","message":{{"content":[{{"type":"text","text":"{} {}"}}]}}}})",
                           words, round);
    };
    desk.claude.play({fmt::format(R"({{"type":"system","subtype":"init","session_id":"s{}"}})", round),
                      says("Looking into"), FakeClaude::pause, says("Answer to"),
                      R"({"type":"result","is_error":false})"});
    window.click("New chat");
    window.fill("Message", question);
    window.press("Enter");
    window.expect_text(fmt::format("Looking into {}", round), transcript);
    // The turn is still open here, so the second half of the answer has to reach the page after an
    // idle spell in which nothing was sent.
    std::this_thread::sleep_for(idle);
    desk.claude.resume(desk.turns++);
    window.expect_text(fmt::format("Answer to {}", round), transcript);
    // Waits for the turn to end before the chat is opened again from the history.
    window.expect_gone("Stop");

    window.click("Chat history");
    window.click(question);
    window.expect_text(fmt::format("Answer to {}", round), transcript);
}

void run_schedule(Window& window, Desk& desk, int round) {
    window.press("Ctrl+4");
    // `exchange` returns the old value while setting the new one, so the schedule is created in
    // the first pass and reused in the second.
    if (!std::exchange(desk.has_schedule, true)) {
        window.click("New schedule");
        window.fill("Name", fmt::format("Tally {}", round));
        window.fill("Script",
                    "#!/bin/bash\nn=$(( $(cat ~/runs 2>/dev/null || echo 0) + 1 ))\necho $n >~/runs\n"
                    "echo \"run $n\"");
        window.click("Save");
        window.expect_text("No runs yet.", Css{".schedules-history"});
    }
    const auto runs = home_path("runs");
    // The script keeps its count in this file. Without the file `before` is 0 and "run 1" is
    // expected; with 1 in it, "run 2". Reading the count before the click keeps the expectation
    // right however many runs there were.
    const int before = fs::exists(runs) ? std::stoi(file_content(runs)) : 0;
    window.click("Run now");
    window.expect_text(fmt::format("run {}", before + 1), "Live output");
    window.expect_text("Succeeded", Css{".schedules-history"});
}

void open_meeting(Window& window, Desk& desk, int) {
    window.press("Ctrl+3");
    // The recap is written once, in round 4. Round 12 goes straight to the transcript.
    if (!std::exchange(desk.has_recap, true)) {
        desk.claude.play({R"({"type":"result","result":"The launch is on Friday."})"});
        ++desk.turns;
        window.click("Write recap");
        window.expect_text("is in your vault", Css{".toasts"});
    }
    window.click("Transcript");
    window.expect_text("We ship on Friday.");
    window.click("Close");
}

void add_skill(Window& window, Desk&, int round) {
    const auto name = fmt::format("step-{}", round);
    window.press("Ctrl+5");
    window.click("New skill");
    window.fill("Name", name);
    window.fill("Instructions", "Take one step.");
    window.click("Save");
    window.expect_eventually("Saving the skill",
                             [&] { return fs::exists(home_path(".claude/skills/" + name + "/SKILL.md")); });
}

void change_setting(Window& window, Desk&, int) {
    window.press("Ctrl+6");
    // The setting flips with each visit, so the check compares with the value before the click and
    // not with a fixed one.
    const bool was = MUST(load_settings(TestApp().app)).auto_approve;
    window.click("Auto-approve");
    window.expect_eventually("Saving the setting",
                             [&] { return MUST(load_settings(TestApp().app)).auto_approve != was; });
}

/// The keys with which the fault was first seen.
void sweep_views(Window& window, Desk&, int) {
    const std::pair<const char*, Target> shown[]{{"Ctrl+4", "Run now"},
                                                 {"Ctrl+5", "New skill"},
                                                 {"Ctrl+2", "Sign in to see your agenda"},
                                                 {"Ctrl+3", "Meeting link"},
                                                 {"Ctrl+1", row("plan.md")}};
    // Waiting for each view's sign before the next key makes a view that stays empty fail under
    // its own name. The notes come last.
    for (const auto& [key, sign] : shown) {
        window.press(key);
        window.expect_visible(sign);
    }
}

// One row of the test's table: a name for the failure trace, the action, and whether a file from
// outside comes before it.
struct Step {
    const char* view;
    void (*act)(Window&, Desk&, int round);
    bool after_outside_change = false;
};

// Used as people use it: a pause, then a few actions in one view, and back to the notes.
TEST(Soak, SurvivesLongPausesBetweenActionsInEveryView) {
    const Step steps[]{
        {"notes", edit_note},
        {"git", commit_by_hand, true},
        {"chat", chat},
        {"schedules", run_schedule, true},
        {"meetings", open_meeting},
        {"agents", add_skill, true},
        {"settings", change_setting},
        {"views", sweep_views, true},
    };
    Desk desk;
    Window window;
    FlatDescriptors descriptors(window);
    // Eight steps make rounds 0 to 15, and `round % 8` picks the step, so round 10 is chat again.
    // With the pause inside each chat and the one after the loop, that is 19 pauses of 12 seconds,
    // or 228 seconds of waiting alone.
    for (int round = 0; round < 2 * static_cast<int>(std::size(steps)); ++round) {
        const auto& step = steps[round % std::size(steps)];
        SCOPED_TRACE(fmt::format("round {}: {}", round, step.view));
        std::this_thread::sleep_for(idle);
        descriptors.look();
        if (step.after_outside_change)
            desk.drop_in(window, round);
        step.act(window, desk, round);
        window.press("Ctrl+1");
    }

    std::this_thread::sleep_for(idle);
    descriptors.look();
    EXPECT_THAT(window.invoke("plugin:window|title"), IsOkWith("Kvaro"));
    window.press("Ctrl+4");
    // The schedule got its name in round 3, the first that ran that step, and the second pass made
    // no other.
    window.expect_text("Tally 3");
}

}  // namespace
}  // namespace kvaro::testing
