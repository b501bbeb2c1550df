#include "chat/skills.h"

#include <algorithm>
#include <tuple>

#include "app/dispatcher.h"
#include "base/text.h"
#include "chat/agents.h"
#include "chat/claude_folder.h"
#include "chat/skill_store.h"
#include "chat/store_support.h"
#include "platform/files.h"

namespace kvaro {
namespace {

/// What a slug must be before a folder of that name is written to or deleted.
bool is_plain_folder_name(std::string_view name) {
    return platform::is_single_component(name) && !name.contains('\\');
}

bool leaves_skills_folder(std::string_view slug) {
    return platform::is_absolute(slug) || std::ranges::count(split(slug, '/'), "..") > 0;
}

bool is_builtin(const std::string& slug) {
    return std::ranges::count(get_builtin_skill_slugs(), slug) > 0;
}

Result<std::string> get_skill_content(const std::string& slug) {
    if (leaves_skills_folder(slug))
        return fail("Failed to read skill {}: invalid skill name", slug);
    return TRY(platform::read_text(skill_file_path(slug)), "Failed to read skill {}: {}", slug);
}

Result<void> create_skill(const std::string& slug, const std::string& content) {
    if (!is_valid_slug(slug))
        return fail(invalid_skill_name(slug));
    if (platform::exists(skill_dir(slug)))
        return fail("Skill '{}' already exists.", slug);
    TRY(platform::create_directories(skill_dir(slug)), "Failed to create skill folder: {}");
    TRY(platform::save_file(skill_file_path(slug), content), "Failed to write skill file: {}");
    return add_skill_to_index(slug);
}

Result<void> save_skill_content(const std::string& slug, const std::string& content) {
    if (is_builtin(slug))
        return fail("Skill '{}' is a built-in skill and cannot be modified.", slug);
    if (!is_plain_folder_name(slug) || !platform::exists(skill_file_path(slug)))
        return fail("Skill '{}' not found.", slug);
    TRY(platform::save_file(skill_file_path(slug), content), "Failed to save skill: {}");
    return {};
}

Result<void> delete_skill(const std::string& slug) {
    if (is_builtin(slug))
        return fail("Skill '{}' is a built-in skill and cannot be deleted.", slug);
    if (!is_plain_folder_name(slug) || !platform::exists(skill_dir(slug)))
        return fail("Skill '{}' not found.", slug);
    TRY(platform::remove_directory_tree(skill_dir(slug)), "Failed to delete skill folder: {}");
    TRY(remove_skill_from_index(slug));
    return remove_skill_from_agents(slug);
}

Result<void> set_skill_scope(const std::string& slug, bool is_universal) {
    auto slugs = get_universal_skill_slugs();
    if (!is_universal) {
        std::erase(slugs, slug);
    } else if (std::ranges::count(slugs, slug) == 0 && std::ranges::binary_search(get_all_skills(), slug)) {
        slugs.push_back(slug);
        std::ranges::sort(slugs);
    }
    return save_universal_skill_slugs(slugs);
}

Result<void> sync_team_skills_to_disk(const std::string& team_id, const std::vector<TeamSkillSyncPayload>& skills) {
    const auto team = TRY(normalize_team_id(team_id));
    const auto prefix = fmt::format("kvt-{}-", team);
    std::ignore = platform::create_directories(skills_dir());

    for (const auto& name : entry_names(skills_dir())) {
        if (name.starts_with(prefix))
            std::ignore = platform::remove_directory_tree(skill_dir(name));
    }
    for (const auto& [slug, body] : skills) {
        const auto name = prefix + slug;
        if (slug.empty() || !is_plain_folder_name(name))
            continue;
        TRY(platform::create_directories(skill_dir(name)), "Failed to create skill dir: {}");
        TRY(platform::save_file(skill_file_path(name), body), "Failed to write team skill {}: {}", slug);
    }
    return {};
}

std::vector<std::string> effective_skills(const AgentDefinition& agent) {
    if (!agent.include_universal_skills)
        return agent.equipped_skills;
    auto slugs = get_universal_skill_slugs();
    slugs.insert(slugs.end(), agent.equipped_skills.begin(), agent.equipped_skills.end());
    std::ranges::sort(slugs);
    slugs.erase(std::ranges::unique(slugs).begin(), slugs.end());
    return slugs;
}

Result<std::vector<std::string>> get_effective_skill_file_paths(const std::string& agent_id) {
    const auto agents = get_kvaro_agents();
    std::vector<const AgentDefinition*> found;
    for (const auto& agent : agents) {
        if (agent.id == agent_id)
            found.push_back(&agent);
    }
    if (found.empty())
        return std::vector<std::string>{};
    if (found.size() > 1) {
        std::vector<std::string> names{found[0]->filename, found[1]->filename};
        std::ranges::sort(names);
        return fail("Two agent files have the id \"{}\": {} and {}. Give one of them another id.", agent_id, names[0],
                    names[1]);
    }
    const auto* const agent = found.front();

    std::vector<std::string> paths;
    for (const auto& slug : effective_skills(*agent)) {
        if (auto path = skill_file_path(slug); !leaves_skills_folder(slug) && platform::exists(path))
            paths.push_back(std::move(path));
    }
    std::ranges::sort(paths);
    return paths;
}

}  // namespace

void add_skill_commands(Dispatcher& commands) {
    commands.sync("get_skills", get_skills);
    commands.sync("get_all_skills", get_all_skills);
    commands.sync("get_builtin_skill_slugs", get_builtin_skill_slugs);
    commands.sync("get_universal_skill_slugs", get_universal_skill_slugs);
    commands.sync("get_skill_content", get_skill_content, {"slug"});
    commands.sync("create_skill", create_skill, {"slug", "content"});
    commands.sync("save_skill_content", save_skill_content, {"slug", "content"});
    commands.sync("delete_skill", delete_skill, {"slug"});
    commands.sync("set_skill_scope", set_skill_scope, {"slug", "isUniversal"});
    commands.sync("sync_team_skills_to_disk", sync_team_skills_to_disk, {"teamId", "skills"});
    commands.sync("get_effective_skill_file_paths", get_effective_skill_file_paths, {"agentId"});
}

}  // namespace kvaro
