#include <yaml-cpp/yaml.h>

#include "base/text.h"
#include "chat/agent_file.h"
#include "json/json.h"
#include "support/fuzz.h"

namespace kvaro {
namespace {

/// The skills as a YAML reader takes them from the front matter: nothing where it refuses the text, or where the key
/// holds what is not a list of texts.
std::optional<std::vector<std::string>> skills_by_yaml(std::string_view text) {
    text = strip_prefix(text, "\xEF\xBB\xBF").value_or(text);
    const auto all = lines(text);
    const auto is_fence = [](std::string_view line) { return trim(line) == "---"; };
    if (all.empty() || !is_fence(all.front()))
        return std::nullopt;
    const std::vector lines(all.begin() + 1, std::find_if(all.begin() + 1, all.end(), is_fence));
    const auto front = join(lines, "\n");
    // YAML refuses control characters, which yaml-cpp may take for the end of the text.
    const auto is_control = [](char c) {
        return (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') || c == 0x7F;
    };
    const auto is_marker = [](std::string_view line) { return line.starts_with("---") || line.starts_with("..."); };
    if (std::ranges::any_of(front, is_control) || front.contains("\xEF\xBB\xBF") ||
        std::ranges::any_of(lines, is_marker))
        return std::nullopt;
    try {
        if (!holds_one_yaml_document(front))
            return std::nullopt;
        const auto root = YAML::Load(front);
        const auto is_empty = [](std::string_view line) { return trim(line).empty() || trim(line).starts_with('#'); };
        if (root.IsNull())
            return std::ranges::all_of(lines, is_empty) ? std::optional(std::vector<std::string>{}) : std::nullopt;
        if (!root.IsMap())
            return std::nullopt;
        std::vector<std::string> skills;
        for (const auto& pair : root) {
            if (!pair.first.IsScalar())
                return std::nullopt;
            // yaml-cpp takes a last line without a colon for a key with no value, which YAML itself refuses.
            const auto mark = pair.first.Mark();
            const auto line = mark.line >= 0 && static_cast<std::size_t>(mark.line) < lines.size()
                                  ? lines[static_cast<std::size_t>(mark.line)].substr(
                                        std::min(lines[static_cast<std::size_t>(mark.line)].size(),
                                                 static_cast<std::size_t>(std::max(mark.column, 0))))
                                  : std::string_view();
            if (!line.starts_with('"') && !line.starts_with('\'') &&
                !(line.starts_with(pair.first.Scalar()) &&
                  trim_start(line.substr(pair.first.Scalar().size())).starts_with(':')))
                return std::nullopt;
            if (pair.first.Scalar() != "equipped-skills")
                continue;
            if (pair.second.IsNull()) {
                skills.clear();
                continue;
            }
            if (!pair.second.IsSequence())
                return std::nullopt;
            skills.clear();
            for (const auto& item : pair.second) {
                if (item.IsScalar() && !is_blank(item.Scalar()))
                    skills.emplace_back(trim(item.Scalar()));
                else if (!item.IsNull() && !item.IsScalar())
                    return std::nullopt;
            }
        }
        return skills;
    } catch (const YAML::Exception&) {
        return std::nullopt;
    }
}

}  // namespace

void fuzz(std::string_view input) {
    auto agent = parse_agent_frontmatter(input, "agent.md");
    if (!agent)
        return;
    // Where a YAML reader takes the skills, we take the same. Agents' files are read only as Unicode.
    const auto by_yaml = is_valid_utf8(input) ? skills_by_yaml(input) : std::nullopt;
    if (by_yaml)
        REQUIRE(agent->equipped_skills == *by_yaml);

    // Writing back the skills that were read changes nothing that is read; equipping others changes the skills, and
    // nothing else that the user wrote. Text that YAML reads stays so, with the skills it was given.
    for (auto skills : {agent->equipped_skills, std::vector<std::string>{"summarise", "translate"}}) {
        AgentDefinition expected = *agent;
        expected.equipped_skills = std::move(skills);
        const auto rewritten = rewrite_equipped_skills(input, expected.equipped_skills);
        const auto reread = parse_agent_frontmatter(rewritten, "agent.md");
        REQUIRE(reread);
        // Agents' files are read only as Unicode, so only then must the skills come back as they were given.
        if (is_valid_utf8(input))
            REQUIRE(reread->equipped_skills == expected.equipped_skills);
        if (by_yaml) {
            REQUIRE(skills_by_yaml(rewritten) == expected.equipped_skills);
            REQUIRE(json::to_text(*reread) == json::to_text(expected));
        }
    }
}

}  // namespace kvaro
