#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vault/records.h"

// These never fail: a line that does not fit is skipped, and a missing field is empty.

namespace kvaro {

/// Reads porcelain status with NULs after names ("-z"), which quotes nothing; for a rename, gives the new name.
std::vector<GitFileStatus> parse_git_status(std::string_view output);

/// The paths of the unmerged entries in such status.
std::vector<std::string> parse_conflicted_paths(std::string_view output);

/// Reads lines of a name, a tab and "*" for the current branch.
std::vector<GitBranchInfo> parse_git_branches(std::string_view output);

/// Reads lines of a commit's fields, with tabs between them.
std::vector<GitCommitInfo> parse_git_log(std::string_view output);

}  // namespace kvaro
