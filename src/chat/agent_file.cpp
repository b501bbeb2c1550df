#include "chat/agent_file.h"

#include <algorithm>
#include <map>
#include <span>

#include "base/text.h"
#include "base/utils.h"

namespace kvaro {
namespace {

constexpr std::string_view default_avatar = "🤖";

bool is_fence(std::string_view line) {
    return trim(line) == "---";
}

/// The index of the closing fence, or the number of lines when the front matter is never closed.
std::size_t front_matter_end(std::span<const std::string_view> all) {
    const auto opening = std::ranges::find_if(all, is_fence);
    if (opening == all.end())
        return all.size();
    return static_cast<std::size_t>(std::find_if(opening + 1, all.end(), is_fence) - all.begin());
}

/// Spaced as the reader takes it: "equipped-skills : [a]" sets the skills as surely as "equipped-skills: [a]".
bool has_key(std::string_view line, std::string_view key) {
    const auto pair = split_once(line, ':');
    return pair && trim(pair->first) == key;
}

bool is_yes(std::string_view value) {
    const auto word = to_lower(value);
    return word == "1" || word == "yes" || word == "true";
}

}  // namespace

std::optional<AgentDefinition> parse_agent_frontmatter(std::string_view content, std::string_view filename) {
    const auto all = lines(content);
    if (all.empty() || !is_fence(all.front()))
        return std::nullopt;
    const auto end = front_matter_end(all);

    std::map<std::string_view, std::string_view> values{
        {"avatar", default_avatar},
        {"include-universal-skills", "true"},
    };
    for (const auto line : std::span(all).first(end)) {
        if (const auto pair = split_once(line, ':'))
            values[trim(pair->first)] = trim(pair->second);
    }

    AgentDefinition agent;
    agent.id = values["id"];
    agent.name = values["name"];
    agent.role = values["role"];
    agent.avatar = values["avatar"];
    agent.equipped_skills = parse_frontmatter_list(values["equipped-skills"]);
    agent.allowed_skill_types = parse_frontmatter_list(values["allowed-skill-types"]);
    agent.include_universal_skills = is_yes(values["include-universal-skills"]);
    agent.description = values["description"];
    agent.instructions = trim(join(all | std::views::drop(end + 1), "\n"));
    agent.filename = filename;
    return agent;
}

std::string rewrite_equipped_skills(std::string_view content, const std::vector<std::string>& skills) {
    const auto new_line = fmt::format("equipped-skills: [{}]", join(skills, ", "));
    auto all = lines(content);
    const auto end = front_matter_end(all);

    // The reader takes the last of repeated keys, so every copy goes, and the new line stands where the first stood.
    const auto front = all.begin() + static_cast<std::ptrdiff_t>(end);
    const auto is_skills = [](std::string_view line) { return has_key(line, "equipped-skills"); };
    const auto first = std::find_if(all.begin(), front, is_skills);
    if (first == front) {
        all.insert(front, new_line);
    } else {
        *first = new_line;
        all.erase(std::remove_if(first + 1, front, is_skills), front);
    }
    auto rewritten = join(all, "\n");
    if (content.ends_with('\n'))
        rewritten += '\n';
    return rewritten;
}

}  // namespace kvaro
