#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace kvaro {

using GitArguments = std::vector<std::string>;

/// A finished run. Both texts are valid UTF-8, and `error` is trimmed.
struct GitRun {
    bool succeeded = false;
    std::string output;
    std::string error;
};

/// For callers that judge the outcome themselves: this fails only if git cannot be run, with the cause. A missing git
/// and a missing folder are told apart.
Result<GitRun> attempt_git(const std::string& folder, GitArguments arguments);

/// Gives git's trimmed output. An exit code other than 0 is a failure.
Result<std::string> run_git(const std::string& repo_path, const GitArguments& arguments);
Result<std::string> run_git_untrimmed(const std::string& repo_path, const GitArguments& arguments);

/// run_git with `path` as the last argument, where git reads it neither as an option nor as a pattern.
Result<std::string> run_git_on_path(const std::string& repo_path, GitArguments arguments, const std::string& path);

/// Where the paths given to git start. Only the folder's own names take "." for all of it.
enum class NamedFrom { Folder, Top };

/// Runs git on `paths`, taken literally, or else on the whole working tree, but never on the scratch file of a save:
/// git neither takes one in nor fails on one renamed away while it looks. Gives the output untrimmed. A failure names
/// only `arguments` and `paths`. The exclusion costs git a match per path, so a mere look is better filtered by name.
Result<std::string> run_git_but_scratch(const std::string& repo_path, GitArguments arguments,
                                        const std::vector<std::string>& paths = {},
                                        NamedFrom named_from = NamedFrom::Folder);

/// Whether git's error output says that access was refused.
bool is_access_refused(std::string_view error);

/// Whether git's error output says that it cannot commit, since it does not know the user's name or e-mail address.
bool is_identity_unknown(std::string_view error);

/// What to tell the user then, in place of git's advice, which takes many lines to say much the same.
inline constexpr std::string_view unknown_identity_advice =
    "Git needs your name and e-mail address for its commits. Give them once in a terminal, then try again:\n"
    "git config --global user.name \"Your Name\"\n"
    "git config --global user.email you@example.com";

/// Whether git's error output says that the remote refused a push for holding commits that are not here.
bool is_push_behind(std::string_view error);

/// What to tell the user then; the page offers a pull beside it.
inline constexpr std::string_view push_behind_advice =
    "The remote has changes that are not on this computer yet. Pull them, then push again.";

/// Whether git's error output says that the branch has nowhere to be pushed: a repository without a remote.
bool has_no_push_destination(std::string_view error);

/// What to tell the user then.
inline constexpr std::string_view no_push_destination_advice =
    "This repository has no remote, so its commits stay on this computer. To push them, add one outside Kvaro, "
    "for example with \"git remote add origin <address>\", then push.";

/// The unmerged entries, or none if git cannot tell.
std::vector<std::string> git_conflicted_paths(const std::string& repo_path);

}  // namespace kvaro
