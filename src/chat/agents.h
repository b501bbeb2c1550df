#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "chat/agent_records.h"

namespace kvaro {

class Dispatcher;

/// The shipped and the custom agents, sorted by name. First moves files that lie loose in the agents folder into the
/// custom one.
std::vector<AgentDefinition> get_kvaro_agents();

/// Shipped agents keep the skill.
Result<void> remove_skill_from_agents(const std::string& slug);

void add_agent_commands(Dispatcher& commands);

}  // namespace kvaro
