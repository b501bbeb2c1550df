#include "chat/agents.h"

#include <algorithm>
#include <array>
#include <tuple>

#include "app/dispatcher.h"
#include "base/log.h"
#include "base/text.h"
#include "chat/agent_file.h"
#include "chat/claude_folder.h"
#include "chat/skill_store.h"
#include "chat/store_support.h"
#include "platform/files.h"

namespace kvaro {
namespace {

constexpr std::string_view selection_file_name = "selected-agents.json";

std::vector<std::string> markdown_paths(const std::string& folder) {
    std::vector<std::string> paths;
    for (const auto& name : entry_names(folder)) {
        if (platform::extension(name) == "md")
            paths.push_back(platform::join_path(folder, name));
    }
    return paths;
}

std::optional<AgentDefinition> load_agent(const std::string& path) {
    auto agent =
        parse_agent_frontmatter(platform::read_text(path).value_or(""), to_valid_utf8(platform::file_name(path)));
    if (agent)
        agent->filepath = to_valid_utf8(path);
    return agent;
}

void adopt_loose_agents() {
    for (const auto& path : markdown_paths(agents_dir())) {
        const auto target = platform::join_path(custom_agents_dir(), platform::file_name(path));
        if (platform::is_file(path) && !platform::exists(target))
            std::ignore = platform::rename_path(path, target);
    }
}

/// The custom agent with this id or, failing that, the one whose file has this name. Two files with the id, as when
/// one was copied by hand, would have a change of one land in either.
Result<std::string> find_custom_agent_file(const std::string& id) {
    Result<std::string> by_file_name = fail("Agent '{}' not found or is a default agent.", id);
    std::vector<std::string> by_id;
    for (const auto& path : markdown_paths(custom_agents_dir())) {
        if (const auto agent = load_agent(path); agent && agent->id == id)
            by_id.push_back(path);
        if (platform::file_stem(path) == id)
            by_file_name = path;
    }
    if (by_id.size() > 1) {
        std::ranges::sort(by_id);
        return fail("Two agent files have the id \"{}\": {} and {}. Give one of them another id.", id,
                    to_valid_utf8(platform::file_name(by_id[0])), to_valid_utf8(platform::file_name(by_id[1])));
    }
    if (!by_id.empty())
        return by_id.front();
    return by_file_name;
}

Result<void> check_unique(const AgentDefinition& agent, const std::string& path) {
    for (const auto& other : get_kvaro_agents()) {
        if (other.is_default || other.filepath == to_valid_utf8(path))
            continue;
        if (other.id == agent.id)
            return fail("Another agent already has id \"{}\". Choose a unique id.", agent.id);
        if (!agent.name.empty() && other.name == agent.name)
            return fail("Another agent already has name \"{}\". Choose a unique name.", agent.name);
    }
    return {};
}

Result<std::string> get_agent_content(const std::string& id) {
    const auto path = TRY(find_custom_agent_file(id));
    return TRY(platform::read_text(path), "Failed to read agent: {}");
}

Result<void> create_agent(const std::string& slug, const std::string& content) {
    if (!is_valid_slug(slug))
        return fail("Invalid agent name. Use only letters, numbers, hyphens, and underscores.");
    std::ignore = platform::create_directories(custom_agents_dir());
    const auto path = platform::join_path(custom_agents_dir(), slug + ".md");
    if (platform::link_info(path))
        return fail("Agent '{}' already exists.", slug);
    TRY(platform::save_file(path, content), "Failed to create agent: {}");
    return {};
}

Result<void> save_agent_content(const std::string& id, const std::string& content) {
    const auto path = TRY(find_custom_agent_file(id));
    const auto agent = parse_agent_frontmatter(content, platform::file_name(path));
    if (!agent)
        return fail("Invalid frontmatter: could not parse agent markdown.");
    if (!is_valid_slug(agent->id))
        return fail("Invalid id: use only letters, numbers, hyphens, and underscores.");
    TRY(check_unique(*agent, path));
    TRY(platform::save_file(path, content), "Failed to save agent: {}");
    return {};
}

Result<void> delete_agent(const std::string& id) {
    const auto path = TRY(find_custom_agent_file(id));
    TRY(platform::remove_file(path), "Failed to delete agent: {}");
    return {};
}

Result<void> add_skill_to_agent(const std::string& agent_id, const std::string& skill_slug) {
    // The slug becomes one item of a list on one line.
    if (is_blank(skill_slug) || skill_slug.find_first_of("\r\n,") != std::string::npos)
        return fail(invalid_skill_name(skill_slug));
    const auto path = TRY(find_custom_agent_file(agent_id));
    const auto content = TRY(platform::read_text(path), "Failed to read agent: {}");
    auto agent = parse_agent_frontmatter(content, platform::file_name(path));
    if (!agent)
        return fail("Failed to parse agent markdown.");

    auto& skills = agent->equipped_skills;
    if (std::ranges::count(skills, skill_slug) > 0)
        return {};
    skills.push_back(skill_slug);
    std::ranges::sort(skills);
    TRY(platform::save_file(path, rewrite_equipped_skills(content, skills)), "Failed to save agent: {}");
    return {};
}

Result<AgentDefinition> parse_agent_markdown(const std::string& content, const std::string& filename) {
    if (auto agent = parse_agent_frontmatter(content, filename))
        return *std::move(agent);
    return fail("Failed to parse agent markdown");
}

std::vector<std::string> get_selected_agents() {
    const auto folder = app_data_dir();
    if (!folder)
        return {};
    return read_string_list(platform::join_path(*folder, selection_file_name)).value_or(std::vector<std::string>());
}

Result<void> set_selected_agents(const std::vector<std::string>& ids) {
    const auto folder = TRY(app_data_dir());
    TRY(platform::create_directories(folder));
    return platform::save_file(platform::join_path(folder, selection_file_name), json::to_pretty_text(ids));
}

Result<void> sync_team_agents_to_disk(const std::string& team_id, const std::vector<TeamAgentSyncPayload>& agents) {
    const auto team = TRY(normalize_team_id(team_id));
    const auto prefix = fmt::format("kvaro-team-{}_", team);
    const auto folder = custom_agents_dir();
    std::ignore = platform::create_directories(folder);

    for (const auto& path : markdown_paths(folder)) {
        if (platform::file_name(path).starts_with(prefix))
            std::ignore = platform::remove_file(path);
    }
    for (const auto& [slug, definition] : agents) {
        if (slug.empty() || slug.find_first_of("/\\:") != std::string::npos)
            continue;
        TRY(platform::save_file(platform::join_path(folder, prefix + slug + ".md"), definition),
            "Failed to write team agent {}: {}", slug);
    }
    return {};
}

}  // namespace

std::vector<AgentDefinition> get_kvaro_agents() {
    const std::array folders{default_agents_dir(), custom_agents_dir()};
    for (const auto& folder : folders)
        std::ignore = platform::create_directories(folder);
    adopt_loose_agents();

    std::vector<AgentDefinition> agents;
    for (const auto& folder : folders) {
        for (const auto& path : markdown_paths(folder)) {
            if (auto agent = load_agent(path)) {
                agent->is_default = folder == folders.front();
                agents.push_back(*std::move(agent));
            }
        }
    }
    // A custom agent with a shipped agent's id takes its place, as a copy made to change it would.
    std::erase_if(agents, [&](const AgentDefinition& shipped) {
        const bool replaced = shipped.is_default && std::ranges::any_of(agents, [&](const AgentDefinition& agent) {
                                  return !agent.is_default && !agent.id.empty() && agent.id == shipped.id;
                              });
        if (replaced)
            log_info("[Kvaro] The custom agent with the id \"{}\" takes the place of the shipped one", shipped.id);
        return replaced;
    });
    // Among equal names, the shipped agents come first.
    std::ranges::sort(agents, {}, [](const AgentDefinition& agent) {
        return std::tuple<std::string_view, bool, std::string_view>(agent.name, !agent.is_default, agent.filename);
    });
    return agents;
}

Result<void> remove_skill_from_agents(const std::string& slug) {
    const auto folder = custom_agents_dir();
    if (const auto listed = platform::list_directory(folder);
        !listed && listed.error().code != std::errc::no_such_file_or_directory)
        return fail("Failed to read agents dir: {}", listed.error());

    for (const auto& path : markdown_paths(folder)) {
        const auto content = platform::read_text(path).value_or("");
        auto agent = parse_agent_frontmatter(content, platform::file_name(path));
        // An agent that cannot be saved keeps a slug that leads nowhere, which does no harm.
        if (agent && std::erase(agent->equipped_skills, slug) > 0)
            std::ignore = platform::save_file(path, rewrite_equipped_skills(content, agent->equipped_skills));
    }
    return {};
}

void add_agent_commands(Dispatcher& commands) {
    commands.sync("get_kvaro_agents", get_kvaro_agents);
    commands.sync("get_agent_content", get_agent_content, {"id"});
    commands.sync("create_agent", create_agent, {"slug", "content"});
    commands.sync("save_agent_content", save_agent_content, {"id", "content"});
    commands.sync("delete_agent", delete_agent, {"id"});
    commands.sync("add_skill_to_agent", add_skill_to_agent, {"agentId", "skillSlug"});
    commands.sync("parse_agent_markdown", parse_agent_markdown, {"content", "filename"});
    commands.sync("get_selected_agents", get_selected_agents);
    commands.sync("set_selected_agents", set_selected_agents, {"ids"});
    commands.sync("sync_team_agents_to_disk", sync_team_agents_to_disk, {"teamId", "agents"});
}

}  // namespace kvaro
