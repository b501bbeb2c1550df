#pragma once

#include <optional>
#include <string>
#include <vector>

#include "json/field.h"

namespace kvaro {

struct AgentDefinition {
    std::string id;
    std::string name;
    std::string role;
    std::string avatar;
    std::vector<std::string> equipped_skills;
    std::vector<std::string> allowed_skill_types;
    bool include_universal_skills = false;
    std::string description;
    /// The Markdown after the front matter.
    std::string instructions;
    std::string filename;
    /// Empty when the text came from the page.
    std::string filepath;
    /// Whether the agent is one of those shipped.
    bool is_default = false;

    static constexpr auto fields() {
        return std::tuple{
            Field{"id", &AgentDefinition::id},
            Field{"name", &AgentDefinition::name},
            Field{"role", &AgentDefinition::role},
            Field{"avatar", &AgentDefinition::avatar},
            Field{"equipped_skills", &AgentDefinition::equipped_skills},
            Field{"allowed_skill_types", &AgentDefinition::allowed_skill_types},
            Field{"include_universal_skills", &AgentDefinition::include_universal_skills},
            Field{"description", &AgentDefinition::description},
            Field{"instructions", &AgentDefinition::instructions},
            Field{"filename", &AgentDefinition::filename},
            Field{"filepath", &AgentDefinition::filepath},
            Field{"is_default", &AgentDefinition::is_default},
        };
    }
};

struct TeamSkillSyncPayload {
    std::string slug;
    /// The whole of `SKILL.md`.
    std::string body;

    static constexpr std::string_view record_name = "TeamSkillSyncPayload";
    static constexpr auto fields() {
        return std::tuple{Field{"slug", &TeamSkillSyncPayload::slug}, Field{"body", &TeamSkillSyncPayload::body}};
    }
};

struct TeamAgentSyncPayload {
    std::string slug;
    /// The whole of the agent's file.
    std::string definition;

    static constexpr std::string_view record_name = "TeamAgentSyncPayload";
    static constexpr auto fields() {
        return std::tuple{
            Field{"slug", &TeamAgentSyncPayload::slug},
            Field{"definition", &TeamAgentSyncPayload::definition},
        };
    }
};

struct ClaudeCliStatus {
    bool installed = false;
    bool authenticated = false;
    std::optional<std::string> error;

    static constexpr auto fields() {
        return std::tuple{
            Field{"installed", &ClaudeCliStatus::installed},
            Field{"authenticated", &ClaudeCliStatus::authenticated},
            Field{"error", &ClaudeCliStatus::error},
        };
    }
};

}  // namespace kvaro
