#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

// Rules that the agent, skill and memory stores have in common.

namespace kvaro {

/// Not empty, and only ASCII letters, digits, "-" and "_".
bool is_valid_slug(std::string_view slug);

/// The 32 hexadecimal digits of a team's id, without hyphens.
Result<std::string> normalize_team_id(std::string_view team_id);

/// Sorted by their bytes. A folder that cannot be listed has none.
std::vector<std::string> entry_names(const std::string& folder);

/// Reads a file that holds a JSON array of strings.
Result<std::vector<std::string>> read_string_list(const std::string& path);

}  // namespace kvaro
