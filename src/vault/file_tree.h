#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "vault/records.h"

// Every list comes with its folders first, then by name without regard to case.

namespace kvaro {

/// One level, without the names that begin with a dot.
Result<std::vector<FileTreeNode>> read_directory(const std::string& path);

/// One level, without ".git".
Result<std::vector<FileTreeNode>> git_read_directory(const std::string& dir_path);

/// The first `limit` entries met, down to six levels, whose names hold `query` in any case. A link to a folder is
/// followed only into the vault, where that folder is searched once, under its real path.
std::vector<FileTreeNode> search_files(const std::string& workspace, const std::string& query,
                                       std::optional<std::uint64_t> limit);

}  // namespace kvaro
