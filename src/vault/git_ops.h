#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "vault/records.h"

// A command of several steps stops at the first that fails, and undoes nothing.

namespace kvaro {

class Dispatcher;

/// Whether `path` lies in a working copy, which a bare repository and a ".git" folder do not.
Result<bool> git_is_repo(const std::string& path);
Result<std::vector<GitFileStatus>> git_status(const std::string& repo_path);
Result<bool> git_is_clean(const std::string& repo_path);
/// Empty when no branch is checked out.
Result<std::string> git_current_branch(const std::string& repo_path);
Result<std::vector<GitBranchInfo>> git_list_branches(const std::string& repo_path);
/// False for a branch without an upstream.
Result<bool> git_has_unpushed(const std::string& repo_path);
/// Newest first, across renames.
Result<std::vector<GitCommitInfo>> git_file_log(const std::string& repo_path, const std::string& file_path,
                                                std::optional<std::uint32_t> limit);
/// The text is trimmed, so it is for showing and not for restoring.
Result<std::string> git_show_file_at_commit(const std::string& repo_path, const std::string& commit_hash,
                                            const std::string& file_path);

/// Gives the path of the new working copy.
Result<std::string> git_clone(const std::string& url, const std::string& parent_dir);
/// Rebases, or merges if that meets a conflict. After conflicts the merge stays in progress.
Result<GitSyncResult> git_pull(const std::string& repo_path);
/// Also switches to the branch and publishes it.
Result<void> git_create_branch(const std::string& repo_path, const std::string& branch_name);
Result<void> git_switch_branch(const std::string& repo_path, const std::string& branch);
/// Also commits and pushes the restored file.
Result<void> git_checkout_file_at_commit(const std::string& repo_path, const std::string& commit_hash,
                                         const std::string& file_path);
Result<void> git_resolve_conflict(const std::string& repo_path, const std::string& file_path, bool use_ours);
/// A clean working copy gets no commit, but commits that are still waiting are pushed.
Result<void> git_commit_and_push(const std::string& repo_path, const std::vector<std::string>& paths,
                                 const std::string& message);
/// Commits and pushes everything as it stands. Looking for leftover conflict markers is up to the caller.
Result<void> git_finish_merge(const std::string& repo_path, const std::string& message);

void add_git_commands(Dispatcher& commands);

}  // namespace kvaro
