#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chat/agent_records.h"

// An agent's file is "key: value" lines between two "---" lines, then its instructions.

namespace kvaro {

/// Nothing unless the very first line is "---".
std::optional<AgentDefinition> parse_agent_frontmatter(std::string_view content, std::string_view filename);

/// Makes the `equipped-skills` lines one, or adds it at the end of the front matter. Line ends become LF.
std::string rewrite_equipped_skills(std::string_view content, const std::vector<std::string>& skills);

}  // namespace kvaro
