/*
 * Runs git commands on a repository and turns their output and error text into results for the
 * application. Where a failed run still has something to tell, its output is examined; elsewhere
 * the failure is passed straight on. Saving stages files, commits and then pushes, while pulling
 * first tries a rebase and falls back to a merge when commits conflict. A merge that stops on
 * conflicts stays open in the repository, where the functions for resolving files and finishing
 * the merge take it up. All state between calls lives in the repository itself.
 */
#include "vault/git_ops.h"

#include <algorithm>
#include <ranges>
#include <string_view>
#include <tuple>
#include <utility>

#include "app/dispatcher.h"
#include "base/text.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "vault/git_parsers.h"
#include "vault/git_runner.h"

namespace kvaro {
namespace {

constexpr std::uint32_t default_log_limit = 100;
constexpr std::size_t short_hash_length = 7;

/// A revision has to stand before "--", where git would take a leading hyphen for an option.
Result<void> check_revision(const std::string& revision, std::string_view kind) {
    if (revision.starts_with('-'))
        return fail("Invalid {}: {}", kind, revision);
    return {};
}

Result<void> stage(const std::string& repo_path, const std::string& path) {
    TRY(run_git_but_scratch(repo_path, {"add"}, {path}));
    return {};
}

// The push runs only after a commit that succeeded. If the push fails, the commit stays in the
// local branch, and a later `git_commit_and_push` can still send it.
Result<void> commit_staged_and_push(const std::string& repo_path, const std::string& message) {
    TRY(run_git(repo_path, {"commit", "-m", message}));
    TRY(run_git(repo_path, {"push"}));
    return {};
}

// The two causes that the user can settle are looked for first and answered with advice. Anything
// else is reported in git's own words under the name of the operation.
std::unexpected<Error> transfer_failure(std::string_view operation, const GitRun& run) {
    // A rebase or a merge commits too.
    if (is_identity_unknown(run.error))
        return fail("{}", unknown_identity_advice);
    if (is_access_refused(run.error))
        return fail("Git authentication error: {}. Please configure your git credentials outside of Kvaro.", run.error);
    return fail("git {} failed: {}", operation, run.error);
}

// "host:team/notes.git/" loses its slash, then its ".git", and gives "notes". This is only a guess
// at the folder, which `git_clone` checks against the disk.
std::string_view folder_named_by_url(std::string_view url) {
    while (url.ends_with('/'))
        url.remove_suffix(1);
    while (const auto shorter = strip_suffix(url, ".git"))
        url = *shorter;
    return split(url, '/').back();
}

// From "Cloning into 'notes'..." this takes "notes", and without such a line it gives an empty
// view. The view points into `report`, which has to outlive it.
std::string_view folder_named_by_report(std::string_view report) {
    const auto opening = split_once(report, "Cloning into '");
    const auto closing = opening ? split_once(opening->second, '\'') : std::nullopt;
    return closing ? closing->first : std::string_view();
}

/// The name that a status entry ends in; a new folder's ends in a slash.
std::string_view last_name(std::string_view path) {
    if (path.ends_with('/'))
        path.remove_suffix(1);
    // "notes/new/" gives "new". Without a slash, `rfind` returns `npos`, and adding 1 wraps to 0,
    // so the whole path is the name.
    return path.substr(path.rfind('/') + 1);
}

GitSyncResult pulled(const GitRun& run) {
    // When git succeeds without writing to its standard output, its error text serves as the
    // message.
    const auto output = trim(run.output);
    return {.success = true, .message = output.empty() ? run.error : std::string(output)};
}

Result<GitSyncResult> pull_by_merge(const std::string& repo_path) {
    const auto run = TRY(attempt_git(repo_path, {"pull", "--no-rebase"}), "Failed to run git pull --no-rebase: {}");
    if (run.succeeded && !run.error.contains("CONFLICT"))
        return pulled(run);
    auto conflicted_files = git_conflicted_paths(repo_path);
    // A merge that stops on conflicts and a pull that never got that far both count as failed
    // runs. Files in conflict tell them apart: with none, the run is reported as a failed
    // transfer.
    if (!run.succeeded && conflicted_files.empty())
        return transfer_failure("pull", run);
    // Conflicts are returned as a value and not as an error, so that the caller receives the list
    // of files. The merge is left open for `git_resolve_conflict` and `git_finish_merge`.
    return GitSyncResult{
        .success = false,
        .has_conflicts = true,
        .conflicted_files = std::move(conflicted_files),
        .message = "Merge conflicts detected. Please resolve all conflicts before continuing.",
    };
}

}  // namespace

Result<bool> git_is_repo(const std::string& path) {
    // Outside a repository git fails, which here is the answer "no" and not an error. Inside the
    // ".git" folder it succeeds but prints "false", so the output is checked as well.
    const auto run = TRY(attempt_git(path, {"rev-parse", "--is-inside-work-tree"}), "Failed to run git: {}");
    return run.succeeded && trim(run.output) == "true";
}

Result<std::vector<GitFileStatus>> git_status(const std::string& repo_path) {
    // With "-z", entries end in a null byte and paths come unquoted. The run must stay untrimmed:
    // an entry such as " M a.md" begins with a space that is part of its status, and losing it
    // would shift the columns.
    const GitArguments status = {"status", "--porcelain", "-z", "--untracked-files=normal"};
    const auto is_new_folder = [](const GitFileStatus& entry) {
        return entry.status == "??" && entry.path.ends_with('/');
    };
    // Scratch files are left out by name: a pathspec that excludes them would cost git a match per path.
    auto entries = parse_git_status(TRY(run_git_untrimmed(repo_path, status)));
    std::erase_if(entries, [](const GitFileStatus& entry) { return platform::is_scratch_name(last_name(entry.path)); });
    // But git lists a new folder as one entry, and it may hold nothing but scratch files.
    std::vector<std::string> new_folders;
    for (const auto& entry : entries | std::views::filter(is_new_folder))
        new_folders.push_back(entry.path);
    if (!new_folders.empty()) {
        // Status paths count from the top of the repository even when `repo_path` is a folder
        // below it, so they are handed back as named from there.
        const auto kept = parse_git_status(TRY(run_git_but_scratch(repo_path, status, new_folders, NamedFrom::Top)));
        // Only new folders were asked about the second time, so only they may be dropped for being
        // absent from that answer.
        std::erase_if(entries, [&](const GitFileStatus& entry) {
            return is_new_folder(entry) && std::ranges::find(kept, entry.path, &GitFileStatus::path) == kept.end();
        });
    }
    return entries;
}

Result<bool> git_is_clean(const std::string& repo_path) {
    // New files count as changes too, while scratch files do not.
    return TRY(git_status(repo_path)).empty();
}

Result<std::string> git_current_branch(const std::string& repo_path) {
    // Git prints nothing when HEAD is detached, so the result is then empty.
    return run_git(repo_path, {"branch", "--show-current"});
}

Result<std::vector<GitBranchInfo>> git_list_branches(const std::string& repo_path) {
    // After the tab, git puts "*" for the current branch and a space for the others.
    return parse_git_branches(TRY(run_git(repo_path, {"branch", "--format=%(refname:short)\t%(HEAD)"})));
}

Result<bool> git_has_unpushed(const std::string& repo_path) {
    // A branch without an upstream has nothing to be compared with. Git then fails, and the answer
    // is false, not an error.
    const auto upstream = attempt_git(repo_path, {"rev-parse", "--abbrev-ref", "@{u}"});
    if (!upstream || !upstream->succeeded)
        return false;
    // Compares with the upstream as last fetched or pushed, since this does not contact the
    // remote.
    return !TRY(run_git(repo_path, {"log", "@{u}..HEAD", "--oneline"})).empty();
}

Result<std::vector<GitCommitInfo>> git_file_log(const std::string& repo_path, const std::string& file_path,
                                                std::optional<std::uint32_t> limit) {
    // A limit of 20 becomes the option "-20", and no limit becomes "-100".
    const auto count = fmt::format("-{}", limit.value_or(default_log_limit));
    // "--follow" carries the history across renames, and git accepts it for a single path only.
    return parse_git_log(
        TRY(run_git_on_path(repo_path, {"log", count, "--format=%H\t%h\t%an\t%aI\t%s", "--follow"}, file_path)));
}

Result<std::string> git_show_file_at_commit(const std::string& repo_path, const std::string& commit_hash,
                                            const std::string& file_path) {
    // The hash opens the joined argument, as in "abc123:notes/a.md", so a hyphen at its start
    // would be a hyphen at the start of the argument. Git reads the part after the colon from the
    // top of the repository.
    TRY(check_revision(commit_hash, "commit hash"));
    // Without "--", a missing name that looks like a pattern is taken for one, and git succeeds.
    // Untrimmed: a restore compares versions, and one may differ from another only in white space.
    return run_git_untrimmed(repo_path, {"show", commit_hash + ':' + file_path, "--"});
}

Result<std::string> git_clone(const std::string& url, const std::string& parent_dir) {
    // Or the system would blame a missing file, which reads as if git were missing.
    if (!platform::is_directory(parent_dir))
        return fail("The parent folder {} does not exist.", parent_dir);
    // "--" keeps a `url` that begins with a hyphen from being read as an option.
    const auto run = TRY(attempt_git(parent_dir, {"clone", "--", url}), "Failed to run git clone: {}");
    if (!run.succeeded)
        return transfer_failure("clone", run);
    // The name in the address is tried first, then the one git reported. Either counts only if it
    // is a single path component and exists in `parent_dir`, so a wrong guess falls through to the
    // next.
    for (const auto name : {folder_named_by_url(url), folder_named_by_report(run.error)}) {
        auto path = platform::join_path(parent_dir, name);
        if (platform::is_single_component(name) && platform::exists(path))
            return path;
    }
    return fail("Clone succeeded but could not determine cloned directory path");
}

Result<GitSyncResult> git_pull(const std::string& repo_path) {
    const auto run = TRY(attempt_git(repo_path, {"pull", "--rebase"}), "Failed to run git pull: {}");
    if (run.succeeded)
        return pulled(run);
    const bool met_conflict = run.error.contains("CONFLICT") || run.error.contains("could not apply");
    // Or the rebase would stay half done, with the local commits taken apart.
    if (is_identity_unknown(run.error))
        std::ignore = attempt_git(repo_path, {"rebase", "--abort"});
    // Only a conflict goes on to the merge. A refused access or any other failure would meet the
    // merge as well, so it is reported at once.
    if (is_access_refused(run.error) || !met_conflict)
        return transfer_failure("pull", run);
    // A merge lets the user settle everything at once, where a rebase would ask commit by commit.
    std::ignore = attempt_git(repo_path, {"rebase", "--abort"});
    // Once the rebase is aborted, the branch is back at its own commits, and the merge starts from
    // there.
    return pull_by_merge(repo_path);
}

Result<void> git_create_branch(const std::string& repo_path, const std::string& branch_name) {
    TRY(check_revision(branch_name, "branch name"));
    // `checkout -b` would carry uncommitted changes over to the new branch, so the tree has to be
    // clean first.
    if (!TRY(git_is_clean(repo_path)))
        return fail("Cannot create branch: there are uncommitted changes.");
    // If the push below fails, the branch already exists and is checked out locally. The push's
    // "-u" sets the upstream that later plain pushes and `git_has_unpushed` rely on.
    TRY(run_git(repo_path, {"checkout", "-b", branch_name}));
    // The bare name "+main" would mean "force main".
    TRY(run_git(repo_path, {"push", "-u", "origin", "refs/heads/" + branch_name}));
    return {};
}

Result<void> git_switch_branch(const std::string& repo_path, const std::string& branch) {
    TRY(check_revision(branch, "branch name"));
    if (!TRY(git_is_clean(repo_path)))
        return fail(
            "Cannot switch branch: there are uncommitted changes. Please save and wait for auto-push to complete.");
    // Only a definite yes blocks the switch; a check that fails counts as no.
    if (git_has_unpushed(repo_path).value_or(false))
        return fail("Cannot switch branch: there are unpushed commits. Please wait for push to complete.");
    // Without "--", git would settle for a file of that name.
    TRY(run_git(repo_path, {"checkout", branch, "--"}));
    return {};
}

Result<void> git_checkout_file_at_commit(const std::string& repo_path, const std::string& commit_hash,
                                         const std::string& file_path) {
    TRY(check_revision(commit_hash, "commit hash"));
    // Given a commit and a path, checkout brings the old content into the index and the working
    // tree but leaves HEAD where it is. The history therefore gains a commit and loses none.
    TRY(run_git_on_path(repo_path, {"checkout", commit_hash}, file_path));
    TRY(stage(repo_path, file_path));
    // For "a.md" and a hash that begins "0123456789", the message reads "Revert a.md to 0123456".
    const auto short_hash = first_characters(commit_hash, short_hash_length);
    return commit_staged_and_push(repo_path, fmt::format("Revert {} to {}", file_path, short_hash));
}

Result<void> git_resolve_conflict(const std::string& repo_path, const std::string& file_path, bool use_ours) {
    // In the merge that `git_pull` leaves open, "--ours" is the local side and "--theirs" the
    // pulled one. During a rebase git swaps the two.
    TRY(run_git_on_path(repo_path, {"checkout", use_ours ? "--ours" : "--theirs"}, file_path));
    // Adding the file is what marks its conflict as settled for git.
    return stage(repo_path, file_path);
}

Result<void> git_commit_and_push(const std::string& repo_path, const std::vector<std::string>& paths,
                                 const std::string& message) {
    // All paths are staged before the single commit. If one fails, nothing is committed, but those
    // before it stay staged.
    for (const auto& path : paths)
        TRY(stage(repo_path, path));
    // What is staged, not the working tree: a save just after staging would leave a commit with nothing in it.
    if (!TRY(run_git(repo_path, {"diff", "--cached", "--name-only"})).empty())
        return commit_staged_and_push(repo_path, message);
    // Trying again after a refused push must not pass for success while the commit is still only here.
    if (TRY(git_has_unpushed(repo_path)))
        TRY(run_git(repo_path, {"push"}));
    return {};
}

Result<void> git_finish_merge(const std::string& repo_path, const std::string& message) {
    // "-A" takes in changed, new and deleted files across the tree. No check for staged changes is
    // needed, because git lets a commit conclude an open merge even if the content ends up the
    // same as before.
    TRY(run_git_but_scratch(repo_path, {"add", "-A"}));
    return commit_staged_and_push(repo_path, message.empty() ? "Resolve merge conflicts" : message);
}

// The names in braces stand in the order of each function's parameters, leaving out none, so a
// change to a signature needs the same change here.
void add_git_commands(Dispatcher& commands) {
    commands.async("git_is_repo", git_is_repo, {"path"});
    commands.async("git_status", git_status, {"repoPath"});
    commands.async("git_is_clean", git_is_clean, {"repoPath"});
    commands.async("git_current_branch", git_current_branch, {"repoPath"});
    commands.async("git_list_branches", git_list_branches, {"repoPath"});
    commands.async("git_has_unpushed", git_has_unpushed, {"repoPath"});
    commands.async("git_file_log", git_file_log, {"repoPath", "filePath", "limit"});
    commands.async("git_show_file_at_commit", git_show_file_at_commit, {"repoPath", "commitHash", "filePath"});
    commands.async("git_conflicted_files", git_conflicted_paths, {"repoPath"});

    commands.async("git_clone", git_clone, {"url", "parentDir"});
    commands.async("git_pull", git_pull, {"repoPath"});
    commands.async("git_create_branch", git_create_branch, {"repoPath", "branchName"});
    commands.async("git_switch_branch", git_switch_branch, {"repoPath", "branch"});
    commands.async("git_checkout_file_at_commit", git_checkout_file_at_commit, {"repoPath", "commitHash", "filePath"});
    commands.async("git_resolve_conflict", git_resolve_conflict, {"repoPath", "filePath", "useOurs"});
    commands.async("git_commit_and_push", git_commit_and_push, {"repoPath", "paths", "message"});
    commands.async("git_finish_merge", git_finish_merge, {"repoPath", "message"});
}

}  // namespace kvaro
