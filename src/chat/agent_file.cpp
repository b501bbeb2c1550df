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

bool is_list_item(std::string_view line) {
    const auto item = trim(line);
    return item == "-" || item.starts_with("- ");
}

/// Past the lines that a value goes on over: the "- item" lines under a key with nothing after its colon, or the rest
/// of a flow list, up to its "]", that its line opens and does not close.
std::size_t value_end(std::span<const std::string_view> front, std::size_t key_line) {
    const auto value = trim(split_once(front[key_line], ':')->second);
    std::size_t next = key_line + 1;
    if (value.empty()) {
        while (next < front.size() && is_list_item(front[next]))
            ++next;
    } else if (value.starts_with('[') && !value.contains(']')) {
        // A line with a colon begins the next key, which a list left open does not take in.
        while (next < front.size() && !front[next - 1].contains(']') && !front[next].contains(':'))
            ++next;
    }
    return next;
}

/// The value of a key whose line is `key_line`, with the lines that it goes on over, as one: a list becomes "[a, b]".
std::string joined_value(std::span<const std::string_view> front, std::size_t key_line, std::size_t end) {
    const auto value = trim(split_once(front[key_line], ':')->second);
    if (end == key_line + 1)
        return std::string(value);
    std::vector<std::string_view> items;
    for (std::size_t index = key_line + 1; index < end; ++index)
        items.push_back(trim(trim(front[index]).substr(value.empty() ? 1 : 0)));
    if (!value.empty())
        return fmt::format("{} {}", value, join(items, " "));
    return fmt::format("[{}]", join(items, ", "));
}

/// The skills as a list on one line, which is how they are written back: a bare "a, b" or a list left open is
/// read as the list that it means, so that no skill holds a comma.
std::string as_one_line_list(std::string_view value) {
    if (value.empty() || (value.starts_with('[') && value.ends_with(']')))
        return std::string(value);
    return value.starts_with('[') ? fmt::format("{}]", value) : fmt::format("[{}]", value);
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

    std::map<std::string_view, std::string> values{
        {"avatar", std::string(default_avatar)},
        {"include-universal-skills", "true"},
    };
    const auto front = std::span(all).first(end);
    for (std::size_t index = 0; index < front.size();) {
        const auto pair = split_once(front[index], ':');
        if (!pair) {
            ++index;
            continue;
        }
        const std::size_t next = value_end(front, index);
        values[trim(pair->first)] = joined_value(front, index, next);
        index = next;
    }

    AgentDefinition agent;
    agent.id = values["id"];
    agent.name = values["name"];
    agent.role = values["role"];
    agent.avatar = values["avatar"];
    agent.equipped_skills = parse_frontmatter_list(as_one_line_list(values["equipped-skills"]));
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

    // The reader takes the last of repeated keys, so every copy goes with the lines that it goes on over, and the new
    // line stands where the first stood.
    std::vector<std::string_view> rewritten_front;
    bool is_written = false;
    const auto front = std::span(all).first(end);
    for (std::size_t index = 0; index < front.size();) {
        if (!has_key(front[index], "equipped-skills")) {
            rewritten_front.push_back(front[index++]);
            continue;
        }
        if (!std::exchange(is_written, true))
            rewritten_front.push_back(new_line);
        index = value_end(front, index);
    }
    if (!is_written)
        rewritten_front.push_back(new_line);
    all.erase(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(end));
    all.insert(all.begin(), rewritten_front.begin(), rewritten_front.end());
    auto rewritten = join(all, "\n");
    if (content.ends_with('\n'))
        rewritten += '\n';
    return rewritten;
}

}  // namespace kvaro
