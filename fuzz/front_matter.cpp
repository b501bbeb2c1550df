#include "chat/agent_file.h"
#include "json/json.h"
#include "support/fuzz.h"

namespace kvaro {

void fuzz(std::string_view input) {
    auto agent = parse_agent_frontmatter(input, "agent.md");
    // Rewriting turns CRLF into LF, so a carriage return just before one becomes part of the line ending.
    if (!agent || input.contains("\r\r\n"))
        return;

    // Writing back the skills that were read changes nothing that is read; equipping others changes the skills, and
    // nothing else that the user wrote.
    for (auto skills : {agent->equipped_skills, std::vector<std::string>{"summarise", "translate"}}) {
        AgentDefinition expected = *agent;
        expected.equipped_skills = std::move(skills);
        const auto reread =
            parse_agent_frontmatter(rewrite_equipped_skills(input, expected.equipped_skills), "agent.md");
        REQUIRE(reread && json::to_text(*reread) == json::to_text(expected));
    }
}

}  // namespace kvaro
