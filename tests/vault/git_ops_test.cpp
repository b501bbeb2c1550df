/*
 * Runs the git operations against real repositories. One clone, mine, is the usual subject, while
 * a second or third clone pushes first to put the remote ahead of it. What a function returns is
 * checked together with what git or the disk then says, so a call can't pass by merely reporting
 * success. Tests about git being absent, or failing with chosen words, change the search path or
 * install a small script named git, whose behaviour then replaces the real program's.
 */
#include "vault/git_ops.h"

#include <atomic>
#include <thread>

#include "base/ids.h"
#include "platform/files.h"
#include "support/git.h"
#include "support/matchers.h"
#include "support/sandbox.h"
#include "support/test_app.h"
#include "vault/git_runner.h"

namespace kvaro::testing {
namespace {

using ::testing::_;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::FieldsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Matcher;
using ::testing::MatchesRegex;
using ::testing::Not;
using ::testing::SizeIs;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAreArray;

// GoogleTest builds a new fixture for each test, so commits never carry over from one to the next.
// Members are initialised in the order they are declared: remote has to stay first, because both
// clones are made from it.
class Git : public ::testing::Test {
protected:
    void write(const std::string& name, std::string_view content) const { put_file(mine + '/' + name, content); }
    std::string read(const std::string& name) const { return file_content(mine + '/' + name); }

    // Stages everything in the clone, not just name, and does not push, so mine ends one commit
    // ahead of its upstream. The subject is fixed, and the log check in
    // PullRebasesWhenNothingConflicts relies on it.
    void commit_locally(const std::string& name, std::string_view content) const {
        write(name, content);
        git(mine, {"add", "-A"});
        git(mine, {"commit", "-m", "Local"});
    }

    GitRemote remote;
    std::string mine = remote.clone("mine");
    std::string theirs = remote.clone("theirs");
};

TEST_F(Git, TwoClonesGoThroughAConflictToAFinishedMerge) {
    // Each name could be misread somewhere: as blanks to trim, a pattern, an option, pathspec
    // magic, a rename arrow, or something git would quote. They stand in byte order, the order git
    // lists them in, and the conflict list below is compared in order, so a new name must go in
    // its sorted place.
    const std::vector<std::string> names{
        " blank ", "*.md", "-A", ":(top)x", "a -> b.md", "café/日本 語.md", "line\nfeed", "n[1].md", "say \"hi\\\".md",
    };
    for (const auto& name : names) {
        write(name, "mine\n");
        put_file(theirs + '/' + name, "theirs\n");
    }
    MUST(git_commit_and_push(theirs, names, "Theirs"));
    // The push is refused because theirs got there first, but the commit made before it stays.
    // That is why there is something unpushed, and why the pull below finds both sides adding the
    // same files.
    EXPECT_THAT(git_commit_and_push(mine, names, "Mine"), FailsWith(std::string(push_behind_advice)));
    EXPECT_THAT(git_has_unpushed(mine), IsOkWith(true));

    ASSERT_THAT(MUST(git_pull(mine)),
                FieldsAre(false, true, ElementsAreArray(names),
                          "Merge conflicts detected. Please resolve all conflicts before continuing."));
    // Even positions keep mine and odd ones take theirs: " blank " at 0 ends as mine, "*.md" at 1
    // as theirs. Mixing the two shows up a choice applied to the wrong file.
    const auto keeps_mine = [](std::size_t index) { return index % 2 == 0; };
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_THAT(read(names[i]), HasSubstr("<<<<<<<"));
        MUST(git_resolve_conflict(mine, names[i], keeps_mine(i)));
        // With nine names the count falls from 8 to 0. If "*.md" were taken as a pattern,
        // resolving it would settle other names too, and the count at index 1 would not be 7.
        EXPECT_THAT(git_conflicted_paths(mine), SizeIs(names.size() - i - 1));
    }
    // An empty message selects the default one checked below. Finishing also pushes, so nothing is
    // left unpushed and theirs can pull the result.
    MUST(git_finish_merge(mine, ""));

    EXPECT_EQ(remote.last_message(), "Resolve merge conflicts");
    EXPECT_THAT(git_is_clean(mine), IsOkWith(true));
    EXPECT_THAT(git_has_unpushed(mine), IsOkWith(false));
    EXPECT_TRUE(MUST(git_pull(theirs)).success);
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(file_content(theirs + '/' + names[i]), keeps_mine(i) ? "mine\n" : "theirs\n") << names[i];
}

TEST_F(Git, PullRebasesWhenNothingConflicts) {
    EXPECT_THAT(MUST(git_pull(mine)), FieldsAre(true, false, IsEmpty(), "Already up to date."));
    push_files(theirs, {{"other.md", "theirs"}});
    commit_locally("note.md", "mine");
    EXPECT_THAT(MUST(git_pull(mine)), FieldsAre(true, false, IsEmpty(), HasSubstr("Successfully rebased")));
    // Newest first: the local commit was replayed on top of the pulled one, and no merge commit
    // joins them.
    EXPECT_EQ(git(mine, {"log", "--format=%s"}), "Local\nEdit\nStart");
}

// The local commits take note.md from "first" to "mine" and back. A rebase replays the step to
// "mine" against "theirs" and conflicts, whereas a merge compares only the end points, sees no
// local change and takes theirs. LANGUAGE asks git for German, yet the fallback must still happen
// and the message still be English.
TEST_F(Git, PullMergesWhatOnlyARebaseStumblesOverInAnyLanguage) {
    push_files(theirs, {{"note.md", "theirs\n"}});
    commit_locally("note.md", "mine\n");
    commit_locally("note.md", "first\n");
    set_environment("LANGUAGE", "de");
    EXPECT_THAT(MUST(git_pull(mine)), FieldsAre(true, false, IsEmpty(), HasSubstr("Merge made")));
    EXPECT_EQ(read("note.md"), "theirs\n");
}

TEST_F(Git, CommitTakesOnlyTheNamedFiles) {
    // note.md is unchanged, so there is nothing to commit. That counts as success, and no empty
    // commit reaches the remote.
    MUST(git_commit_and_push(mine, {"note.md"}, "Nothing"));
    EXPECT_EQ(remote.last_message(), "Start");

    for (const auto* name : {"-A", "*.md", "note.md", "privé 1.md"})
        write(name, "new");
    // Read as an option, "-A" would stage the whole tree, and "*.md" as a pattern would take in
    // both other notes. The status below shows those two still waiting, so the names were taken
    // literally.
    MUST(git_commit_and_push(mine, {"-A", "*.md"}, "Two files"));
    EXPECT_EQ(remote.content("-A"), "new");
    EXPECT_THAT(MUST(git_status(mine)), ElementsAre(FieldsAre("note.md", "M"), FieldsAre("privé 1.md", "??")));
    EXPECT_THAT(git_commit_and_push(mine, {"gone.md"}, "No"), FailsWith(StartsWith("git add -- gone.md failed: ")));
}

TEST_F(Git, StatusGivesNamesAsTheyAreOnDisk) {
    // Git would quote all but the first in its plain status, and the arrow would pass for a rename's.
    const struct {
        // The two differ in two cases. A byte that is not UTF-8 is listed as U+FFFD, and a new
        // folder is listed by its own name with a slash, not by the files in it.
        std::string on_disk, listed;
    } cases[] = {
        {"plain.md", "plain.md"},
        {"with space.md", "with space.md"},
        {" leading space.md", " leading space.md"},
        {"quote \"q\".md", "quote \"q\".md"},
        {"back\\slash.md", "back\\slash.md"},
        {"tab\there.md", "tab\there.md"},
        {"new\nline.md", "new\nline.md"},
        {"café ünï.md", "café ünï.md"},
        {"a -> b.md", "a -> b.md"},
        {"bad \377.md", "bad \uFFFD.md"},
        {"deep dir/x \"y\".md", "deep dir/"},
    };
    std::vector<Matcher<GitFileStatus>> listed;
    for (const auto& [on_disk, shown] : cases) {
        write(on_disk, "new");
        listed.push_back(FieldsAre(shown, "??"));
    }
    // This rename is staged, so git reports an old and a new name. Only the new one may be listed,
    // though it contains an arrow itself.
    git(mine, {"mv", "note.md", "renamed \"é\" -> z.md"});
    listed.push_back(FieldsAre("renamed \"é\" -> z.md", "R"));
    EXPECT_THAT(MUST(git_status(mine)), UnorderedElementsAreArray(listed));
}

TEST_F(Git, NoScratchFileOfASaveReachesGit) {
    const auto scratch = [](std::string_view folder) { return fmt::format("{}.kvaro-{}.tmp", folder, random_uuid()); };
    // Left by a crash, beside a note, in a folder and alone in a new one, and one of a save still being written.
    for (const auto& name : {scratch(""), scratch("sub/"), scratch("alone/deep/")})
        write(name, "a hidden copy");
    write("sub/kept.md", "");
    platform::FileSaver saving = MUST(platform::FileSaver::create(mine + "/note.md"));
    MUST(saving.append("unsaved"));
    // alone/ must not appear, since it holds nothing but a scratch file, and note.md counts as
    // unchanged while its save is unfinished. Asked from inside sub, the answer is the same,
    // because paths are given from the top of the repository.
    const auto kept = ElementsAre(FieldsAre("sub/", "??"));
    EXPECT_THAT(MUST(git_status(mine)), kept);
    EXPECT_THAT(MUST(git_status(mine + "/sub")), kept);

    MUST(git_commit_and_push(mine, {"."}, "Everything"));
    EXPECT_THAT(git_is_clean(mine), IsOkWith(true));
    MUST(git_create_branch(mine, "draft"));
    write("sub/kept.md", "merged");
    // No merge is in progress here. The call is made so that a tree committed by git_finish_merge
    // is checked for scratch files too, on a branch of its own.
    MUST(git_finish_merge(mine, "Merged"));
    EXPECT_EQ(git(remote.url(), {"ls-tree", "-r", "--name-only", "draft"}), "note.md\nsub/kept.md");
}

// One thread keeps saving note.md, so scratch files come and go while git walks the folder to
// stage ".". Each of the 40 rounds adds a new file, which gives it something to commit even if no
// save landed in between.
TEST_F(Git, ASaveDuringACommitDoesNotFailIt) {
    std::atomic<bool> committing = true;
    std::jthread saver([&] {
        for (int number = 0; committing; ++number)
            MUST(platform::save_file(mine + "/note.md", fmt::format("{}\n", number)));
    });
    for (int commit = 0; commit < 40; ++commit) {
        write(fmt::format("{}.md", commit), "");
        EXPECT_THAT(git_commit_and_push(mine, {"."}, "Mine"), IsOk()) << "commit " << commit;
    }
    // The saver loop watches this flag and not the thread's stop token, so it must be cleared
    // before the join, which would otherwise never return.
    committing = false;
    saver.join();
    EXPECT_THAT(git(remote.url(), {"ls-tree", "-r", "--name-only", "main"}), Not(HasSubstr(".kvaro-")));
}

TEST_F(Git, ARefusedPushIsTriedAgainWithNothingNewToCommit) {
    push_files(remote.clone("ahead"), {{"other.md", "theirs"}});
    write("note.md", "mine");
    // The first attempt makes the commit and has its push refused. The second finds nothing to
    // commit but must still try to push, and so give the same advice instead of reporting success.
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_THAT(git_commit_and_push(mine, {"."}, "Mine"), FailsWith(std::string(push_behind_advice)));
    MUST(git_pull(mine));
    // Nothing has changed since the pull, so this message goes unused and the call only pushes the
    // commit already waiting. That is why the remote ends on "Mine".
    MUST(git_commit_and_push(mine, {"."}, "Unused"));
    EXPECT_EQ(remote.last_message(), "Mine");
}

TEST_F(Git, HistoryFollowsARenameAndRestoresOneFile) {
    git(mine, {"mv", "note.md", "n[1].md"});
    EXPECT_THAT(MUST(git_status(mine)), ElementsAre(FieldsAre("n[1].md", "R")));
    // As a pattern, n[1].md matches n1.md and not itself. The bystander is there to show up in a
    // log, or be overwritten by a restore, that treats the name as a pattern.
    const auto old = push_files(mine, {{"n1.md", "bystander"}}, "Rename");
    push_files(mine, {{"n[1].md", "second\n"}}, "Rewrite");
    push_files(mine, {{"n1.md", "kept"}});

    // Newest first, and followed back through the rename to the commit that added the file as
    // note.md. The last push is absent because it touched only n1.md.
    EXPECT_THAT(MUST(git_file_log(mine, "n[1].md", std::nullopt)),
                ElementsAre(FieldsAre(_, _, _, _, "Rewrite"),
                            FieldsAre(old, old.substr(0, 7), "Ada Tester", MatchesRegex("[-0-9]+T.+"), "Rename"),
                            FieldsAre(_, _, _, _, "Start")));
    EXPECT_THAT(git_file_log(mine, "n[1].md", 1), IsOkWith(SizeIs(1)));
    // A file that git has never known has an empty history, which is not an error. Showing a path
    // absent from a commit, as below, is one.
    EXPECT_THAT(git_file_log(mine, "never.md", 1), IsOkWith(IsEmpty()));
    EXPECT_THAT(git_show_file_at_commit(mine, old, "n[1].md"), IsOkWith("first\n"));
    EXPECT_THAT(git_show_file_at_commit(mine, old, "n[2].md"), FailsWith(StartsWith("git show " + old)));

    // Restoring makes and pushes a commit of its own. With the name read as a pattern, n1.md would
    // have gone back to "bystander".
    MUST(git_checkout_file_at_commit(mine, old, "n[1].md"));
    EXPECT_EQ(read("n[1].md"), "first\n");
    EXPECT_EQ(read("n1.md"), "kept");
    EXPECT_EQ(remote.last_message(), "Revert n[1].md to " + old.substr(0, 7));
}

TEST_F(Git, AVersionThatDiffersOnlyInWhiteSpaceIsShownAndRestoredExactly) {
    // Trimming the output of git show would make old and now look alike in these cases, or lose
    // the indent, and a restore would then write the wrong bytes.
    const struct {
        std::string name, old, now;
    } cases[] = {
        {"indent.md", "    code\n\tmore\n", "code\nmore\n"},
        {"trailing.md", "text\n\n\n", "text\n"},
        {"newline.md", "text\n", "text"},
        {"blank.md", " \n", ""},
    };
    for (const auto& [name, old, now] : cases) {
        SCOPED_TRACE(name);
        const auto version = push_files(mine, {{name, old}});
        push_files(mine, {{name, now}});
        EXPECT_THAT(git_show_file_at_commit(mine, version, name), IsOkWith(old));
        EXPECT_THAT(git_show_file_at_commit(mine, "HEAD", name), IsOkWith(now));
        MUST(git_checkout_file_at_commit(mine, version, name));
        EXPECT_EQ(read(name), old);
        // Compares sizes, such as 7 bytes for "text" and three newlines, because the git helper
        // returns output without its final newline and a comparison of the text would hide such a
        // difference.
        EXPECT_EQ(git(remote.url(), {"cat-file", "-s", "main:" + name}), std::to_string(old.size()));
    }
}

TEST_F(Git, TheUsersColourAndColumnSettingsChangeNothingWeRead) {
    git(mine, {"branch", "draft"});
    git(mine, {"branch", "ideas"});
    const auto plain_config = file_content(home_path(".gitconfig"));
    // The second set uses the narrower keys color.diff and column.branch, which git prefers to the
    // ui ones, so overriding ui alone would not be enough. Each set is added to the plain config,
    // which still holds the identity that commits need.
    for (const auto* settings : {"[color]\nui = always\n[column]\nui = always\n",
                                 "[column]\nbranch = always\n[color]\ndiff = always\nui = never\n"}) {
        SCOPED_TRACE(settings);
        put_file(home_path(".gitconfig"), plain_config + settings);
        EXPECT_THAT(MUST(git_list_branches(mine)),
                    ElementsAre(FieldsAre("draft", false), FieldsAre("ideas", false), FieldsAre("main", true)));

        // The content is the settings text, so each round has a real change to push and the pull
        // has a summary to print.
        push_files(theirs, {{"note.md", std::string(settings)}});
        const auto pulled = MUST(git_pull(mine));
        EXPECT_THAT(pulled.message, AllOf(HasSubstr("note.md | "), Not(HasSubstr("\x1b"))));

        // A detached HEAD is the current entry, worded as git words it, and no branch is.
        git(mine, {"checkout", "--detach", "HEAD~"});
        const auto at = git(mine, {"rev-parse", "--short", "HEAD"});
        EXPECT_THAT(MUST(git_list_branches(mine)),
                    ElementsAre(FieldsAre("(HEAD detached at " + at + ")", true), FieldsAre("draft", false),
                                FieldsAre("ideas", false), FieldsAre("main", false)));
        EXPECT_THAT(git_current_branch(mine), IsOkWith(""));
        // The next round pulls into main, which it could not do from a detached HEAD.
        git(mine, {"checkout", "main"});
    }
}

// In a refspec a leading plus means force, so pushing "+main" as it stands would overwrite main on
// the remote. Local main is one commit behind, so such a push would take note.md there back to
// "first".
TEST_F(Git, ANewBranchIsPublishedWithoutForcingAnother) {
    push_files(theirs, {{"note.md", "theirs"}});
    MUST(git_create_branch(mine, "+main"));
    EXPECT_EQ(remote.content("note.md"), "theirs");
    EXPECT_EQ(git(mine, {"rev-parse", "--abbrev-ref", "@{u}"}), "origin/+main");
    EXPECT_THAT(MUST(git_list_branches(mine)), ElementsAre(FieldsAre("+main", true), FieldsAre("main", false)));
}

TEST_F(Git, BranchesChangeOnlyWhenNoWorkIsLeftBehind) {
    // Without the closing --, git would take note.md for a file to restore, discard any edits to
    // it and report success.
    EXPECT_THAT(git_switch_branch(mine, "note.md"), FailsWith(StartsWith("git checkout note.md -- failed: ")));
    write("new.md", "");
    EXPECT_THAT(git_create_branch(mine, "draft"), FailsWith("Cannot create branch: there are uncommitted changes."));
    EXPECT_THAT(git_switch_branch(mine, "main"), FailsWith(StartsWith("Cannot switch branch: there are uncommitted")));
    commit_locally("new.md", "");
    EXPECT_THAT(git_switch_branch(mine, "main"), FailsWith(StartsWith("Cannot switch branch: there are unpushed")));

    // This branch holds the unpushed commit too, but has no upstream to compare with. The answer
    // is then false, and switching away is allowed.
    git(mine, {"checkout", "-b", "no-upstream"});
    EXPECT_THAT(git_has_unpushed(mine), IsOkWith(false));
    MUST(git_switch_branch(mine, "main"));
    EXPECT_THAT(git_current_branch(mine), IsOkWith("main"));
}

TEST_F(Git, NoArgumentIsReadAsAnOption) {
    EXPECT_THAT(git_show_file_at_commit(mine, "--output=x", "a"), FailsWith("Invalid commit hash: --output=x"));
    EXPECT_THAT(git_checkout_file_at_commit(mine, "-f", "note.md"), FailsWith("Invalid commit hash: -f"));
    EXPECT_THAT(git_create_branch(mine, "-f"), FailsWith("Invalid branch name: -f"));
    EXPECT_THAT(git_switch_branch(mine, "--detach"), FailsWith("Invalid branch name: --detach"));
    // Here the refusal is git's own: it looked for a repository called --bare, which shows that
    // the argument arrived as a URL and not as an option.
    EXPECT_THAT(git_clone("--bare", mine), FailsWith("git clone failed: fatal: repository '--bare' does not exist"));
}

TEST_F(Git, StatusLeavesTheIndexAlone) {
    const auto index = [&] { return MUST(platform::file_info(mine + "/.git/index")).identity; };
    const auto before = index();
    // Saving the same text leaves the content equal but the file's recorded details stale. A plain
    // git status would refresh the index and replace the file, changing its identity, and could
    // get in the way of another git command.
    MUST(platform::save_file(mine + "/note.md", read("note.md")));
    EXPECT_THAT(git_status(mine), IsOkWith(IsEmpty()));
    EXPECT_EQ(index(), before);
}

TEST_F(Git, OnlyAWorkingCopyIsARepo) {
    EXPECT_THAT(git_is_repo(mine), IsOkWith(true));
    for (const auto& folder : {remote.url(), mine + "/.git", home_path(), sandbox_path("missing")}) {
        // Either a false answer or an error will do here, since a missing folder cannot even be
        // asked.
        EXPECT_FALSE(git_is_repo(folder).value_or(false)) << folder;
        EXPECT_THAT(git_conflicted_paths(folder), IsEmpty()) << folder;
    }
    EXPECT_THAT(git_is_repo("missing"), FailsWith("Failed to run git: the folder missing does not exist"));
}

TEST_F(Git, CloneAnswersTheNewFolder) {
    const auto parent = sandbox_path("clones");
    EXPECT_THAT(git_clone(remote.url(), parent), FailsWith("The parent folder " + parent + " does not exist."));
    EXPECT_THAT(git_clone(remote.url(), mine + "/note.md"), FailsWith(HasSubstr("note.md does not exist")));
    // The folder name comes from the URL: a trailing slash is ignored, and for a path ending in
    // /.git the folder above gives the name.
    for (const auto& [url, name] : {std::pair{remote.url() + '/', "/notes"}, {theirs + "/.git", "/theirs"}}) {
        MUST(platform::create_directories(parent));
        EXPECT_THAT(git_clone(url, parent), IsOkWith(parent + name));
        EXPECT_EQ(file_content(parent + name + "/note.md"), "first\n");
    }
    // This git reports success but creates and prints nothing, so there is no folder to answer
    // with.
    install_program("git", "exit 0");
    EXPECT_THAT(git_clone("host:x", parent),
                FailsWith("Clone succeeded but could not determine cloned directory path"));
}

TEST_F(Git, SaysHowToGiveGitAnIdentity) {
    const auto identity = file_content(home_path(".gitconfig"));
    // Else git makes one up from the user and host names, where the host name has a domain.
    const auto forget_identity = [] { put_file(home_path(".gitconfig"), "[user]\nuseConfigOnly = true\n"); };
    const auto advice = FailsWith(std::string(unknown_identity_advice));
    push_files(theirs, {{"other.md", "theirs"}});
    commit_locally("note.md", "mine");

    // Rewriting the local commit needs an identity as much as a new one does.
    forget_identity();
    EXPECT_THAT(git_pull(mine), advice);
    // A clean tree shows that the failed pull left no half-done rebase behind, so the same pull
    // works once the identity is back.
    EXPECT_THAT(git_is_clean(mine), IsOkWith(true));
    put_file(home_path(".gitconfig"), identity);
    MUST(git_pull(mine));

    forget_identity();
    write("new.md", "new");
    EXPECT_THAT(git_commit_and_push(mine, {"new.md"}, "New"), advice);
    put_file(home_path(".gitconfig"), identity);
    MUST(git_commit_and_push(mine, {"new.md"}, "New"));
    EXPECT_EQ(remote.last_message(), "New");
}

TEST_F(Git, SaysThatARepositoryWithoutARemoteKeepsItsCommits) {
    const auto repo = sandbox_path("alone");
    git(sandbox_path(), {"init", "-q", repo});
    put_file(repo + "/note.md", "mine");
    EXPECT_THAT(git_commit_and_push(repo, {"note.md"}, "Add note.md"),
                FailsWith(std::string(no_push_destination_advice)));
    // The commit is made before the push is found to have nowhere to go, and it must survive that
    // failure.
    EXPECT_THAT(git(repo, {"log", "--format=%s"}), HasSubstr("Add note.md"));
}

TEST(GitFailure, SaysWhenGitIsNotInstalled) {
    // A folder that exists, so that only git is missing.
    set_environment("PATH", sandbox_path("bin"));
    const auto folder = sandbox_path();
    const auto missing = "git is not installed (there is no git on the search path)";
    EXPECT_THAT(git_is_repo(folder), FailsWith(fmt::format("Failed to run git: {}", missing)));
    EXPECT_THAT(git_status(folder), FailsWith(fmt::format("Failed to run git: {}", missing)));
    EXPECT_THAT(git_clone("url", folder), FailsWith(fmt::format("Failed to run git clone: {}", missing)));
    EXPECT_THAT(git_pull(folder), FailsWith(fmt::format("Failed to run git pull: {}", missing)));
}

TEST(GitFailure, TellsRefusedAccessFromOtherTrouble) {
    const struct {
        std::string error;
        // The first flag is for ordinary commands, the second for clone and pull. They part on
        // "unable to access", which only ordinary commands report as an authentication error. The
        // lower-case "permission denied" counts for neither.
        bool run_blames_access, transfer_blames_access;
    } cases[] = {
        {"git@host: Permission denied (publickey)", true, true},
        {"fatal: Authentication failed", true, true},
        {"one\nCould not read from remote repository", true, true},
        {"fatal: unable to access the host", true, false},
        {"permission denied", false, false},
        {"", false, false},
    };
    const auto folder = sandbox_path();
    for (const auto& [error, run_blames_access, transfer_blames_access] : cases) {
        SCOPED_TRACE(error);
        // CONFLICT goes to standard output while the real error goes to standard error. The word
        // alone must not make a failed pull look like one with conflicts to resolve.
        const auto refuse = "echo CONFLICT; echo '" + error + "' >&2; exit 1";
        const auto advice = "Git authentication error: " + error + ". Please configure your git credentials ";
        const auto brief = advice + "outside of Kvaro.";
        const auto pull_failure = FailsWith(transfer_blames_access ? brief : "git pull failed: " + error);

        install_program("git", refuse);
        EXPECT_THAT(
            git_is_clean(folder),
            FailsWith(run_blames_access ? advice + "(SSH key or credential helper) outside of Kvaro."
                                        : "git status --porcelain -z --untracked-files=normal failed: " + error));
        EXPECT_THAT(git_clone("url", folder), FailsWith(transfer_blames_access ? brief : "git clone failed: " + error));
        EXPECT_THAT(git_pull(folder), pull_failure);

        // The same when it is the merge after an abandoned rebase that fails.
        install_program("git", "[ \"$2\" = --rebase ] && echo 'could not apply' >&2 && exit 1\n" + refuse);
        // The script answers a --rebase call with "could not apply" and other calls with the error
        // of the case. The failure reported must be the later one, since that is what stopped the
        // pull.
        EXPECT_THAT(git_pull(folder), pull_failure);
    }
}

TEST_F(Git, ThePageReachesEveryCommandByItsKeys) {
    TestApp app;
    add_git_commands(app.commands);
    // Adds repoPath to each call, including those that name their folder by another key, and
    // returns the answer as JSON text. Strings are therefore compared with their quotes.
    const auto call = [&](std::string_view command, Json::Object arguments = {}) {
        arguments.emplace("repoPath", mine);
        return MUST(app.call(command, std::move(arguments)));
    };
    EXPECT_EQ(call("git_clone", {{"url", remote.url()}, {"parentDir", "."}}), R"("./notes")");
    EXPECT_EQ(call("git_is_repo", {{"path", "notes"}}), "true");

    write("note.md", "second");
    EXPECT_EQ(call("git_status"), R"([{"path":"note.md","status":"M"}])");
    EXPECT_EQ(call("git_is_clean"), "false");
    call("git_commit_and_push", {{"paths", Json::Array{"note.md"}}, {"message", "Second"}});
    // A null limit means no limit, so the oldest commit is listed as well.
    EXPECT_THAT(call("git_file_log", {{"filePath", "note.md"}, {"limit", nullptr}}),
                AllOf(HasSubstr("Second"), HasSubstr("Start")));
    // HEAD~ is looked up anew by each call. It means the first commit in both uses below, but the
    // checkout adds a commit, after which it would mean "Second".
    const Json::Object earlier{{"commitHash", "HEAD~"}, {"filePath", "note.md"}};
    EXPECT_EQ(call("git_show_file_at_commit", earlier), R"("first\n")");
    call("git_checkout_file_at_commit", earlier);
    EXPECT_EQ(remote.content("note.md"), "first");

    call("git_create_branch", {{"branchName", "draft"}});
    EXPECT_EQ(call("git_current_branch"), R"("draft")");
    call("git_switch_branch", {{"branch", "main"}});
    EXPECT_EQ(call("git_list_branches"), R"([{"name":"draft","is_current":false},{"name":"main","is_current":true}])");

    // Both sides now change the same line of note.md, so neither a rebase nor a merge can settle
    // it and the pull has to report a conflict.
    push_files(remote.clone("ahead"), {{"note.md", "theirs"}});
    commit_locally("note.md", "mine");
    EXPECT_EQ(call("git_has_unpushed"), "true");
    EXPECT_THAT(call("git_pull"), HasSubstr(R"("has_conflicts":true)"));
    EXPECT_EQ(call("git_conflicted_files"), R"(["note.md"])");
    call("git_resolve_conflict", {{"filePath", "note.md"}, {"useOurs", true}});
    call("git_finish_merge", {{"message", "Settled"}});
    EXPECT_EQ(remote.content("note.md"), "mine");
    EXPECT_EQ(remote.last_message(), "Settled");
}

}  // namespace
}  // namespace kvaro::testing
