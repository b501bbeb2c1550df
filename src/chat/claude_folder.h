#pragma once

#include <string>

#include "platform/folders.h"
#include "platform/paths.h"

// What Kvaro keeps in the agent program's own folder. Nothing here looks at the disk.

namespace kvaro {

inline std::string claude_dir() {
    return platform::join_path(platform::home_dir(), ".claude");
}

inline std::string agents_dir() {
    return platform::join_path(claude_dir(), "agents");
}

/// The shipped agents, which no command changes.
inline std::string default_agents_dir() {
    return platform::join_path(agents_dir(), "default");
}

/// The agents of the user and of their teams.
inline std::string custom_agents_dir() {
    return platform::join_path(agents_dir(), "custom");
}

inline std::string skills_dir() {
    return platform::join_path(claude_dir(), "skills");
}

/// Lists skill files as "@skills/…" lines, for the user to import into `CLAUDE.md`.
inline std::string skill_index_path() {
    return platform::join_path(claude_dir(), "kvaro-skills.md");
}

inline std::string builtin_skills_path() {
    return platform::join_path(claude_dir(), "kvaro-builtin-skills.json");
}

inline std::string universal_skills_path() {
    return platform::join_path(claude_dir(), "universal-skill-slugs.json");
}

}  // namespace kvaro
