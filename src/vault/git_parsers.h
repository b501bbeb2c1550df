#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vault/records.h"

// These never fail: a line that does not fit is skipped, and a missing field is empty.

namespace kvaro {

/// Reads porcelain status, which must not have been trimmed. Quoted names come back as they are on disk.
std::vector<GitFileStatus> parse_git_status(std::string_view output);

/// The path in a line of porcelain status, if the line is that of an unmerged entry.
std::optional<std::string> next_conflicted_path(std::string_view line);

/// Reads lines of a name, a tab and "*" for the current branch.
std::vector<GitBranchInfo> parse_git_branches(std::string_view output);

/// Reads lines of a commit's fields, with tabs between them.
std::vector<GitCommitInfo> parse_git_log(std::string_view output);

}  // namespace kvaro
