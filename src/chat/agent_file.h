#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chat/agent_records.h"

// An agent's file is front matter between two "---" lines, then its instructions. The front matter is read as YAML
// reads it, as the agent program does; what YAML refuses is read as "key: value" lines, as it always was.

namespace kvaro {

/// Nothing unless the very first line is "---", after a byte-order mark if there is one.
std::optional<AgentDefinition> parse_agent_frontmatter(std::string_view content, std::string_view filename);

/// Makes the `equipped-skills` lines one, or adds it at the end of the front matter, as a list that YAML reads as these
/// skills. Every other line is kept byte for byte, with its ending.
std::string rewrite_equipped_skills(std::string_view content, const std::vector<std::string>& skills);

/// Whether the text holds one YAML document at most. yaml-cpp reads a second where the text goes on after the first
/// ends, which YAML itself refuses, and after some such text it finds empty ones without end.
bool holds_one_yaml_document(const std::string& text);

}  // namespace kvaro
