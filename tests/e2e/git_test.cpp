/*
 * Works the git view's buttons and dialogs in a running window and judges the outcome by asking
 * git what the remote holds. Where two sides have to differ, a second clone pushes someone else's
 * change while the vault holds one of its own. The program commits and pushes by itself after a
 * pause, so results are waited for, and some tests have to act before that pause is over. What a
 * test prepares in the vault before it makes the Window is what the program finds as it starts.
 */
#include "support/git.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "e2e/rig/window.h"
#include "e2e/vault_fixture.h"
#include "platform/files.h"

namespace kvaro::testing {
namespace {

// Waits for the remote first and then for the bar, which reports a clean state only afterwards.
// The remote's content comes without its final line break: a file holding "from outside\n" is
// expected as "from outside".
void expect_pushed(Window& window, const GitRemote& remote, const std::string& path, const std::string& text) {
    window.expect_eventually("Pushing", [&] { return remote.content(path) == text; });
    window.expect_text("No changes", "Git");
}

// Finds a button by its place in the group labelled with the file's name, counting from 1. The
// first keeps this computer's version, the second takes the remote's, and the third opens the file
// for editing by hand.
Css conflict_button(std::string_view file, int position) {
    return {fmt::format(R"([role="group"][aria-label="{}"] button:nth-of-type({}))", file, position)};
}

/// What the focused control is called: its label, or its text.
Json focused(Window& window) {
    // A field is called by its label. A button has no label, so its own text is used instead.
    return window.evaluate("(document.activeElement.labels?.[0] ?? document.activeElement).textContent.trim()");
}

TEST(GitView, ClonesPushesAnEditAndRestoresTheOldVersion) {
    // By default git prints a name with such a letter quoted and escaped, so this one shows
    // whether paths are read correctly.
    const GitRemote remote(GitFiles{{"café plan.md", "first\n"}});
    Window window;
    window.click("Clone a git repository");
    // Nothing is at this address either, yet the missing parent folder is reported first. Once
    // that is put right, git's own failure has to show.
    window.fill("Repository address", sandbox_path("nowhere"));
    window.fill("Parent folder", home_path("notes"));
    window.click("Clone");
    window.expect_text("The parent folder " + home_path("notes") + " does not exist.", Css{"dialog"});
    window.fill("Parent folder", home_path());
    window.click("Clone");
    window.expect_text("git clone failed");
    window.screenshot("git-clone");
    window.fill("Repository address", remote.url());
    window.click("Clone");

    window.click("café plan");
    window.fill("Note text", "second");
    expect_pushed(window, remote, "café plan.md", "second");
    EXPECT_EQ(remote.last_message(), "Update café plan.md");

    window.right_click(Css{R"([role="treeitem"])"});
    window.click("History");
    window.expect_text("second", Css{"dialog pre"});
    window.click("Start");
    window.expect_text("first", Css{"dialog pre"});
    window.screenshot("git-history");
    // Restoring makes the old text a new change, which is committed and pushed like an edit.
    window.click("Restore this version");
    window.expect_text("first", "Note text");
    expect_pushed(window, remote, "café plan.md", "first");
}

TEST(GitView, RestoresAVersionThatDiffersOnlyInWhiteSpace) {
    const std::string old = "    indented code\n\n\n";
    const GitRemote remote({{"plan.md", old}});
    // Pushed before the vault is cloned, so that the vault's history holds both versions.
    push_files(remote.clone("other"), {{"plan.md", "indented code\n"}}, "Tidy");
    const auto vault = use_vault(remote.clone("vault"), "git_drive");
    Window window;
    // Compares the exact text, since white space is all that sets the two versions apart. Before
    // the dialog is there it gives an empty text, so it can be polled.
    const auto preview = [&] { return window.evaluate("document.querySelector('dialog pre')?.textContent ?? ''"); };

    window.right_click(Css{R"([role="treeitem"])"});
    window.click("History");
    window.expect_eventually("Showing the newest version", [&] { return preview() == Json("indented code\n"); });
    window.click("Start");
    window.expect_eventually("Showing the old version", [&] { return preview() == Json(old); });
    EXPECT_EQ(window.evaluate("getComputedStyle(document.querySelector('dialog pre')).whiteSpace"), Json("pre-wrap"));
    window.screenshot("git-history-white-space");
    window.click("Restore this version");
    // Git's checkout writes the file anew, so that for a moment there is none.
    window.expect_eventually("Restoring", [&] { return platform::read_file(vault + "/plan.md") == old; });
    window.expect_eventually("Pushing", [&] { return remote.last_message().starts_with("Revert plan.md to "); });
    // Asks git for the size because the remote's content comes without the line breaks at its end.
    // The old version has 4 spaces, 13 characters and 3 line breaks, so 20 bytes.
    EXPECT_EQ(git(remote.url(), {"cat-file", "-s", "main:plan.md"}), std::to_string(old.size()));
}

TEST(GitView, ADetachedHeadIsCurrentAndOffersNoSwitch) {
    const GitRemote remote;
    const auto vault = use_vault(remote.clone("vault"), "git_drive");
    git(vault, {"branch", "draft"});
    git(vault, {"checkout", "--detach", "HEAD"});
    // The text by which git itself names this state in its list of branches.
    const auto detached = "(HEAD detached at " + git(vault, {"rev-parse", "--short", "HEAD"}) + ")";
    Window window;

    window.click("No branch");
    window.expect_text(detached, Css{"dialog"});
    window.expect_visible("Switch to draft");
    window.expect_visible("Switch to main");
    window.expect_gone("Switch to " + detached);
    // Joins the text and button count of each row that mentions the detached head, so a second
    // such row would show up in the comparison as well.
    const auto rows = window.evaluate(
        "[...document.querySelectorAll('dialog .list-row')].filter((row) => row.textContent.includes(args[0]))"
        ".map((row) => `${row.textContent}, ${row.querySelectorAll('button').length} buttons`).join()",
        {detached});
    EXPECT_EQ(rows, Json(detached + "Current, 0 buttons"));
    window.screenshot("git-detached");
    window.click("Switch to main");
    window.expect_text("main", "Git");
    EXPECT_EQ(git(vault, {"branch", "--show-current"}), "main");
}

TEST(GitView, GoesThroughConflictsAndRestartsToAFinishedMerge) {
    // One file for each way to settle a conflict: edited.md by hand, gone.md by accepting its
    // deletion, taken.md by taking the remote's text.
    const GitRemote remote({{"edited.md", "first\n"}, {"gone.md", "first\n"}, {"taken.md", "first\n"}});
    const auto vault = use_vault(remote.clone("vault"), "git_drive");
    const auto other = remote.clone("other");
    // Removed in the clone only. The push that follows carries the deletion along with the two
    // edits.
    std::filesystem::remove(other + "/gone.md");
    push_files(other, {{"edited.md", "Meet on Friday\n"}, {"taken.md", "theirs\n"}});
    for (const auto* name : {"/edited.md", "/gone.md", "/taken.md"})
        put_file(vault + name, "Meet on Monday\n");
    Window window;

    window.click("Pull");
    window.expect_text("Meet on Friday", Css{"dialog"});
    window.expect_text("Deleted on the remote");
    // Nothing is settled yet, so finishing has to be refused.
    window.click("Finish merge");
    window.expect_text("“edited.md” still has conflict markers");
    window.screenshot("git-conflicts");
    window.click(conflict_button("taken.md", 2));
    window.expect_gone(conflict_button("taken.md", 2));
    // The remote's version of this file is its absence, so taking it means deleting the file.
    window.click(conflict_button("gone.md", 2));
    window.expect_text("deletes this file");

    // Two files are settled and one is not. After the restart the program can know this only from
    // what is on the disk.
    window.restart();
    window.click("Review merge");
    window.click(conflict_button("edited.md", 3));
    window.fill("Note text", "Meet on both days");
    // The text has to be in the file before the program quits and git stages it.
    window.expect_eventually("Saving", [&] { return file_content(vault + "/edited.md") == "Meet on both days"; });
    window.screenshot("git-merging");

    // With no unmerged file left, the merge must still be noticed.
    window.quit();
    git(vault, {"add", "-A"});
    window.restart();
    window.click("Review merge");
    window.click("Finish merge");

    expect_pushed(window, remote, "edited.md", "Meet on both days");
    window.expect_no_text("Merge in progress");
    EXPECT_EQ(remote.content("taken.md"), "theirs");
    // The deletion that was accepted has to be part of the merge, so gone.md is not listed.
    EXPECT_EQ(git(remote.url(), {"ls-tree", "--name-only", "main"}), "edited.md\ntaken.md");
    EXPECT_EQ(remote.last_message(), "Resolve merge conflicts");
}

TEST(GitView, CommitsByHandShowsARefusedPushAndChangesBranch) {
    const GitRemote remote;
    // Cloned before the other side pushes, so the vault does not know of theirs.md and its own
    // push has to be refused.
    const auto vault = use_vault(remote.clone("vault"), "git_drive");
    push_files(remote.clone("other"), {{"theirs.md", "new\n"}});
    put_file(vault + "/note.md", "from outside\n");
    Window window;

    window.click("1 change");
    window.fill("Commit message", "By hand");
    window.screenshot("git-changes");
    window.click("Commit and push");
    const std::string refused = "The remote has changes that are not on this computer yet. Pull them, then push again.";
    window.expect_text(refused, "Git");
    window.expect_text(refused, Css{"dialog"});
    window.expect_text("Not pushed", "Git");
    // The refusal is told in the program's words, without git's raw output.
    window.expect_no_text("[rejected]");
    const Css answer{"dialog footer button[type=submit]"};
    // The dialog's main button now offers the way out, so the same selector finds a different
    // action.
    window.expect_text("Pull", answer);
    window.screenshot("git-refused");
    window.click(answer);
    window.expect_gone(Css{"dialog"});
    window.expect_no_text(refused);
    // After the pull the waiting commit is pushed without another click, and under the message
    // typed for it.
    expect_pushed(window, remote, "note.md", "from outside");
    EXPECT_EQ(remote.last_message(), "By hand");
    // Opens the note that the pull brought, which is then changed on the new branch.
    window.click("theirs");

    window.click("main");
    window.fill("New branch", "draft");
    window.click("Create branch");
    window.expect_gone("New branch");
    window.fill("Note text", "drafted");
    // Switching follows close upon the edit, so the edit has to be committed to draft first.
    // Otherwise it would be lost or carried over to main.
    window.click("draft");
    window.expect_visible("Switch to main");
    window.screenshot("git-branches");
    window.click("Switch to main");
    // On main the note has its old text again, while the remote's draft holds the edited one.
    window.expect_text("new", "Note text");
    EXPECT_EQ(git(remote.url(), {"show", "draft:theirs.md"}), "drafted");
}

TEST(GitView, AMessageTypedSlowlyOutwaitsTheAutomaticCommitAndTakesEveryChange) {
    const GitRemote remote;
    const auto vault = use_vault(remote.clone("vault"), "git_drive");
    Window window;
    window.click(row("note.md"));
    window.fill("Note text", "typed in the note");
    window.click("1 change");
    // The dialog has to put the focus into the message field, as the pieces below are typed
    // without clicking it.
    EXPECT_EQ(focused(window), Json("Commit message"));

    // Over three times the pause after which changes are committed by themselves.
    const std::string message = "Written slowly, word by word";
    // Seven pieces of four characters with 1.5 seconds after each make over ten seconds, while no
    // single gap is long.
    for (std::size_t at = 0; at < message.size(); at += 4) {
        window.type(message.substr(at, 4));
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        // After the fourth piece another file appears, which the open dialog has to list and the
        // commit has to include.
        if (at == 12) {
            put_file(vault + "/later.md", "from outside\n");
            window.expect_text("later.md", Css{"dialog"});
        }
    }
    window.expect_value("Commit message", Json(message));
    // The remote still has the old text, so nothing was committed and pushed behind the open
    // dialog.
    EXPECT_EQ(remote.content("note.md"), "first");
    window.screenshot("git-changes-held");
    window.click("Commit and push");
    expect_pushed(window, remote, "note.md", "typed in the note");
    EXPECT_EQ(remote.last_message(), message);
    EXPECT_EQ(remote.content("later.md"), "from outside");

    // Once the dialog is gone, the automatic commit goes on.
    window.fill("Note text", "edited again");
    // Opening and leaving the dialog without a commit must not hold up the automatic one for good.
    window.click("1 change");
    window.press("Escape");
    expect_pushed(window, remote, "note.md", "edited again");
    EXPECT_EQ(remote.last_message(), "Update note.md");
}

TEST(GitView, ALineTypedJustBeforeQuittingIsPushedByTheQuitOrElseTheNextStart) {
    const GitRemote remote;
    const auto vault = use_vault(remote.clone("vault"), "git_drive");
    Window window;
    window.click(row("note.md"));
    window.expect_text("first", Css{".cm-content"});
    window.click(Css{".cm-content"});
    window.press("Ctrl+End");
    // The file ends with a line break, so the cursor stands on an empty last line and the typed
    // text becomes "first\na line typed last".
    window.type("a line typed last");
    // Well within the pause after which a save is committed.
    ASSERT_TRUE(window.desktop().xdotool({"key", "ctrl+q"}));
    EXPECT_EQ(window.expect_to_end(), 0);
    // Whatever becomes of the push, the line has to be in the file once the program has ended.
    EXPECT_EQ(file_content(vault + "/note.md"), "first\na line typed last");

    window.restart();
    // Holds both when the quit already pushed the line and when this start has to do it.
    expect_pushed(window, remote, "note.md", "first\na line typed last");
    EXPECT_EQ(remote.last_message(), "Update note.md");
}

TEST(GitView, ChangesThatTheWorkingCopyHoldsAsItOpensAreCommittedAfterThePause) {
    const GitRemote remote;
    const auto vault = use_vault(remote.clone("vault"), "git_drive");
    // Changed before the window exists, so no edit in the program starts the pause. Opening the
    // vault has to do so.
    put_file(vault + "/note.md", "saved as Kvaro quit, not committed\n");
    Window window;
    // Has to be seen while the pause lasts, since the notice goes away with the commit.
    window.expect_text("Committing soon", "Git");
    window.screenshot("git-committing-soon");
    expect_pushed(window, remote, "note.md", "saved as Kvaro quit, not committed");
    window.expect_no_text("Committing soon", "Git");
}

TEST(GitView, EnterInBranchesCreatesTheBranchTypedAndAFailureGoesWithTheDialog) {
    const GitRemote remote;
    const auto vault = use_vault(remote.clone("vault"), "git_drive");
    git(vault, {"branch", "other"});
    Window window;

    window.click("main");
    window.expect_visible("Switch to other");
    // Typing goes straight into this field, so it must have the focus before the first key.
    EXPECT_EQ(focused(window), Json("New branch"));
    // Git allows no ".." in a branch name.
    window.type("bad..name");
    window.press("Enter");
    window.expect_text("not a valid branch name", Css{"dialog"});
    // The error belongs to the dialog, so the bar behind it must not repeat it.
    window.expect_no_text("not a valid branch name", "Git");
    window.screenshot("git-branches-refused");
    window.click("Cancel");
    window.expect_no_text("not a valid branch name");

    window.click("main");
    window.expect_visible("New branch");
    window.type("draft");
    window.screenshot("git-branches-focus");
    window.press("Enter");
    window.expect_gone("New branch");
    window.expect_text("draft", "Git");
    EXPECT_EQ(git(vault, {"branch", "--show-current"}), "draft");
    // The new branch has to reach the remote too. Git would mark it with an asterisk if it were
    // the current one there, so the bare name also shows that it is not.
    EXPECT_EQ(git(remote.url(), {"branch", "--list", "draft"}), "draft");
}

TEST(GitView, CommitsADeletionAsOne) {
    const GitRemote remote(GitFiles{{"First.md", "first\n"}, {"Second.md", "second\n"}});
    use_vault(remote.clone("vault"), "git_drive");
    Window window;

    window.right_click(row("First.md"));
    window.click("Delete…");
    window.click("Delete");
    // The commit's message has to say that the note was deleted, not updated.
    window.expect_eventually("Pushing", [&] { return remote.last_message() == "Delete First.md"; });
    window.expect_text("No changes", "Git");
    window.screenshot("git-deleted");
}

TEST(GitView, AConflictSettledTakesItsErrorAlong) {
    const GitRemote remote(GitFiles{{"README.md", "first\n"}});
    const auto vault = use_vault(remote.clone("vault"), "git_drive");
    push_files(remote.clone("other"), {{"README.md", "Meet on Friday\n"}});
    put_file(vault + "/README.md", "mine\n");
    Window window;

    window.click("Pull");
    // The sides come after the dialog, and move its buttons down.
    window.expect_text("Meet on Friday", Css{"dialog"});
    // Refused on purpose, so that there is an error to disappear once the conflict is settled.
    window.click("Finish merge");
    window.expect_text("“README.md” still has conflict markers");
    window.click(conflict_button("README.md", 1));
    window.expect_text("Every conflict is settled", Css{"dialog"});
    window.expect_no_text("still has conflict markers");
    window.screenshot("git-merge-settled");
    window.click("Finish merge");
    // The first button kept this computer's text, so that is what the remote gets.
    window.expect_eventually("Pushing", [&] { return remote.content("README.md") == "mine"; });
}

TEST(GitView, TheBarKeepsOneLineAtTheNarrowestWindow) {
    const GitRemote remote(GitFiles{{"note.md", "first\n"}});
    use_vault(remote.clone("vault"), "git_drive");
    Window window;
    window.resize(720, 500);
    window.click(row("note.md"));
    window.fill("Note text", "second");
    window.expect_text("Committing soon", "Git");
    // Counts the different heights at which the bar's parts have their middles. Middles are
    // compared because parts of unequal height on one line differ in their tops. One distinct
    // value means one line.
    const auto lines = [&] {
        return window.evaluate(
            "new Set([...document.querySelectorAll('.git-controls button, .git-controls [role=status]')]"
            ".map((part) => Math.round(part.getBoundingClientRect().top + part.offsetHeight / 2))).size");
    };
    EXPECT_EQ(lines(), Json(1));
    window.screenshot("git-bar-narrow");
}

TEST(GitView, EnterFinishesAMergeResolvedByHand) {
    const GitRemote remote(GitFiles{{"plan.md", "first\n"}});
    const auto vault = use_vault(remote.clone("vault"), "git_drive");
    push_files(remote.clone("other"), {{"plan.md", "Meet on Friday\n"}});
    put_file(vault + "/plan.md", "Meet on Monday\n");
    Window window;

    window.click("Pull");
    window.expect_text("Meet on Friday", Css{"dialog"});
    window.click("Edit");
    window.fill("Note text", "Meet on both days");
    // The merge is reviewed from the file, so the text without markers has to be saved before the
    // dialog opens.
    window.expect_eventually("Saving", [&] { return file_content(vault + "/plan.md") == "Meet on both days"; });
    window.click("Review merge");
    window.expect_text("No conflict markers", Css{"dialog"});
    // With nothing left to settle the focus is on the finishing button, which is why Enter alone
    // completes the merge below.
    EXPECT_EQ(focused(window), Json("Finish merge"));
    window.screenshot("git-merge-focus");
    window.press("Enter");

    window.expect_eventually("Pushing", [&] { return remote.content("plan.md") == "Meet on both days"; });
    window.expect_no_text("Merge in progress");
}

TEST(GitView, SaysHowToGiveGitAnIdentity) {
    const GitRemote remote;
    const auto vault = use_vault(remote.clone("vault"), "git_drive");
    // Else git makes one up from the user and host names, where the host name has a domain.
    put_file(home_path(".gitconfig"), "[user]\nuseConfigOnly = true\n");
    put_file(vault + "/note.md", "changed\n");
    Window window;

    window.click("1 change");
    window.click("Commit and push");
    // The bar states the problem in plain words and the dialog adds the command that solves it, in
    // place of git's own message.
    window.expect_text("Git needs your name and e-mail address", "Git");
    window.expect_text("git config --global user.email you@example.com", Css{"dialog"});
    window.expect_no_text("Please tell me who you are");
    window.screenshot("git-identity");
}

}  // namespace
}  // namespace kvaro::testing
