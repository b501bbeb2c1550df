#include "chat/agent_file.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <span>
#include <sstream>

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/yaml.h>

#include "base/log.h"
#include "base/text.h"
#include "base/utils.h"

namespace kvaro {
namespace {

constexpr std::string_view default_avatar = "🤖";
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

std::string_view without_mark(std::string_view content) {
    return strip_prefix(content, byte_order_mark).value_or(content);
}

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

/// Past the quoted text that opens at `open`, or the line's end if it does not close. As YAML reads it, a backslash
/// in double quotes and a doubled quote in single ones stand for the character after them.
std::size_t past_quoted(std::string_view line, std::size_t open) {
    const char quote = line[open];
    for (std::size_t index = open + 1; index < line.size(); ++index) {
        if (quote == '"' && line[index] == '\\') {
            ++index;
        } else if (line[index] == quote) {
            if (quote == '"' || !line.substr(index + 1).starts_with('\''))
                return index + 1;
            ++index;
        }
    }
    return line.size();
}

/// Where a comment begins on a line: a "#" after a space, outside quotes. npos if there is none. As YAML has it, a
/// quote opens only where a value or an item begins, one within a word being part of it.
std::size_t comment_start(std::string_view line) {
    for (std::size_t index = 0; index < line.size();) {
        const char c = line[index];
        if ((c == '"' || c == '\'') && (index == 0 || std::string_view(" \t[,:").contains(line[index - 1])))
            index = past_quoted(line, index);
        else if (c == '#' && (index == 0 || line[index - 1] == ' ' || line[index - 1] == '\t'))
            return index;
        else
            ++index;
    }
    return std::string_view::npos;
}

/// A value read line by line, without the comment after it.
std::string_view without_comment(std::string_view value) {
    return trim(value.substr(0, comment_start(value)));
}

/// Past the lines that a value goes on over: the "- item" lines under a key with nothing after its colon but a
/// comment, and the blank lines and comments between them, or the rest of a flow list, up to its "]", that its line
/// opens and does not close.
std::size_t value_end(std::span<const std::string_view> front, std::size_t key_line) {
    const auto value = without_comment(split_once(front[key_line], ':')->second);
    std::size_t next = key_line + 1;
    if (value.empty()) {
        for (std::size_t line = next; line < front.size(); ++line) {
            if (is_list_item(front[line]))
                next = line + 1;
            else if (!without_comment(front[line]).empty())
                break;
        }
    } else if (value.starts_with('[') && !value.contains(']')) {
        // A line with a colon begins the next key, which a list left open does not take in.
        while (next < front.size() && !front[next - 1].contains(']') && !front[next].contains(':'))
            ++next;
    }
    return next;
}

/// The value of a key whose line is `key_line`, with the lines that it goes on over, as one: a list becomes "[a, b]".
/// The comments are left out of a value over several lines.
std::string joined_value(std::span<const std::string_view> front, std::size_t key_line, std::size_t end) {
    const auto value = trim(split_once(front[key_line], ':')->second);
    if (end == key_line + 1)
        return std::string(value);
    const auto own = without_comment(value);
    std::vector<std::string_view> items;
    for (std::size_t index = key_line + 1; index < end; ++index) {
        if (const auto line = without_comment(front[index]); !line.empty())
            items.push_back(own.empty() ? trim(line.substr(1)) : line);
    }
    if (!own.empty())
        return fmt::format("{} {}", own, join(items, " "));
    return fmt::format("[{}]", join(items, ", "));
}

/// The skills as a list on one line, which is how they are written back: a bare "a, b" or a list left open is
/// read as the list that it means, so that no skill holds a comma.
std::string as_one_line_list(std::string_view value) {
    if (value.empty() || (value.starts_with('[') && value.ends_with(']')))
        return std::string(value);
    return value.starts_with('[') ? fmt::format("{}]", value) : fmt::format("[{}]", value);
}

/// A value as text, a list or nothing, as a YAML reader takes it. Empty when the front matter is not a mapping that
/// YAML reads, which is then read line by line as before.
struct YamlValue {
    std::optional<std::string> text;
    std::optional<std::vector<std::string>> list;
};

/// yaml-cpp takes a last line without a colon for a key with no value, where YAML itself refuses the text.
bool has_colon_after(const YAML::Node& key, std::span<const std::string_view> lines) {
    const auto mark = key.Mark();
    if (mark.line < 0 || static_cast<std::size_t>(mark.line) >= lines.size())
        return true;
    const auto line = lines[static_cast<std::size_t>(mark.line)];
    const auto start = std::min(static_cast<std::size_t>(std::max(mark.column, 0)), line.size());
    const auto rest = line.substr(start);
    if (rest.starts_with('"') || rest.starts_with('\''))
        return true;
    return rest.starts_with(key.Scalar()) && trim_start(rest.substr(key.Scalar().size())).starts_with(':');
}

/// Nothing for what is neither text nor a list of texts.
std::optional<YamlValue> value_of(const YAML::Node& node) {
    if (node.IsScalar())
        return YamlValue{.text = node.Scalar()};
    if (node.IsNull())
        return YamlValue{.text = ""};
    if (!node.IsSequence())
        return std::nullopt;
    std::vector<std::string> items;
    for (const auto& item : node) {
        if (!item.IsScalar() && !item.IsNull())
            return std::nullopt;
        if (item.IsScalar() && !is_blank(item.Scalar()))
            items.emplace_back(trim(item.Scalar()));
    }
    return YamlValue{.list = std::move(items)};
}

std::optional<std::map<std::string, YamlValue>> read_as_yaml(std::span<const std::string_view> lines) {
    const auto front = join(lines, "\n");
    // YAML ends a line at a lone CR too, where the lines that a rewrite keeps do not, and refuses other control
    // characters, which yaml-cpp may take for the end of the text.
    const auto is_control = [](char c) {
        return (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') || c == 0x7F;
    };
    // A line that begins with a document marker, or a mark inside, is taken by each reader its own way.
    const auto is_marker = [](std::string_view line) {
        line = without_mark(line);
        return line.starts_with("---") || line.starts_with("...");
    };
    if (std::ranges::any_of(front, is_control) || front.contains(byte_order_mark) ||
        std::ranges::any_of(lines, is_marker))
        return std::nullopt;
    try {
        if (!holds_one_yaml_document(front))
            return std::nullopt;
        const YAML::Node root = YAML::Load(front);
        // Nothing is only nothing where there is nothing but comments, not a lone tag or anchor.
        const auto is_empty = [](std::string_view line) { return is_blank(line.substr(0, comment_start(line))); };
        if (root.IsNull())
            return std::ranges::all_of(lines, is_empty) ? std::optional(std::map<std::string, YamlValue>{})
                                                        : std::nullopt;
        if (!root.IsMap())
            return std::nullopt;
        std::map<std::string, YamlValue> values;
        // Repeated keys are taken as the line reader takes them: the last wins.
        for (const auto& pair : root) {
            auto value = value_of(pair.second);
            if (!pair.first.IsScalar() || !has_colon_after(pair.first, lines) || !value)
                return std::nullopt;
            values[pair.first.Scalar()] = *std::move(value);
        }
        return values;
    } catch (const YAML::Exception&) {
        return std::nullopt;
    }
}

/// An item of a list read line by line loses its quotes, as YAML would take them off.
std::string unquoted(std::string_view item) {
    if (item.size() < 2 || item.front() != item.back() || (item.front() != '"' && item.front() != '\''))
        return std::string(item);
    const char quote = item.front();
    item = item.substr(1, item.size() - 2);
    std::string text;
    for (std::size_t index = 0; index < item.size(); ++index) {
        // A backslash in double quotes, or a doubled single quote, stands for the character after it.
        const bool escapes =
            quote == '"' ? item[index] == '\\' : item[index] == '\'' && item.substr(index + 1).starts_with('\'');
        if (escapes && index + 1 < item.size())
            ++index;
        text += item[index];
    }
    return text;
}

/// A list's items, split at the commas outside quotes, which they lose. Anything else is one item.
std::vector<std::string> read_list(std::string_view value) {
    value = trim(value);
    if (!value.starts_with('[') || !value.ends_with(']') || value.size() < 2)
        return is_blank(value) ? std::vector<std::string>{} : std::vector{unquoted(value)};
    std::vector<std::string> items;
    const auto inner = value.substr(1, value.size() - 2);
    std::size_t start = 0;
    for (std::size_t index = 0; index <= inner.size();) {
        const char c = index < inner.size() ? inner[index] : ',';
        if ((c == '"' || c == '\'') && is_blank(inner.substr(start, index - start))) {
            index = past_quoted(inner, index);
            continue;
        }
        if (c == ',') {
            if (const auto item = trim(inner.substr(start, index - start)); !item.empty())
                items.push_back(unquoted(item));
            start = index + 1;
        }
        ++index;
    }
    return items;
}

bool is_yes(std::string_view value) {
    const auto word = to_lower(value);
    return word == "1" || word == "yes" || word == "true";
}

/// The lines with their endings, so that what is kept is kept byte for byte.
std::vector<std::string_view> lines_with_endings(std::string_view text) {
    std::vector<std::string_view> found;
    while (!text.empty()) {
        const auto length = std::min(text.find('\n'), text.size() - 1) + 1;
        found.push_back(text.substr(0, length));
        text.remove_prefix(length);
    }
    return found;
}

/// Past the lines that a key's value goes on over, as YAML or the line reader takes them, but not the blank lines and
/// comments after it, which are no part of it.
std::size_t value_span_end(std::span<const std::string_view> front, std::size_t key_line) {
    const auto value = trim(split_once(front[key_line], ':')->second);
    const auto own = trim(value.substr(0, comment_start(value)));
    std::size_t end = value_end(front, key_line);
    const bool opens_list = own.empty() || (own.starts_with('[') && !own.contains(']'));
    int depth = static_cast<int>(std::ranges::count(own, '[')) - static_cast<int>(std::ranges::count(own, ']'));
    std::size_t last = end;
    const auto indent_of = [](std::string_view line) { return line.size() - trim_start(line).size(); };
    const auto key_indent = indent_of(front[key_line]);
    for (std::size_t next = key_line + 1; next < front.size(); ++next) {
        const auto line = front[next];
        const auto content = trim(line.substr(0, comment_start(line)));
        const bool indented = indent_of(line) > key_indent;
        const bool inside = depth > 0 && !content.contains(':');
        if (content.empty()) {
            continue;
        }
        if (!(indented || inside || (opens_list && is_list_item(line)) || (own.empty() && content.starts_with('['))))
            break;
        depth +=
            static_cast<int>(std::ranges::count(content, '[')) - static_cast<int>(std::ranges::count(content, ']'));
        last = next + 1;
    }
    return std::max(end, last);
}

/// A skill as an item of a flow list that any YAML reader takes as that very text.
std::string as_yaml_item(std::string_view skill) {
    if (skill.empty())
        return "\"\"";
    const bool plain = std::ranges::all_of(skill, [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_' || c == '.' || c == '/' ||
               static_cast<unsigned char>(c) >= 0x80;
    });
    static constexpr std::array<std::string_view, 12> words{"true", "false", "yes", "no", "on",   "off",
                                                            "null", "y",     "n",   "~",  ".nan", ".inf"};
    // A number or a word that YAML reads as another type.
    const bool reads_otherwise = std::ranges::find(words, to_lower(skill)) != words.end() ||
                                 std::string_view("0123456789.+-").contains(skill.front());
    if (plain && !reads_otherwise)
        return std::string(skill);
    std::string quoted = "\"";
    for (const char c : skill) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

struct FrontValues {
    std::map<std::string, std::string, std::less<>> texts{
        {"avatar", std::string(default_avatar)},
        {"include-universal-skills", "true"},
    };
    std::vector<std::string> equipped_skills;
    std::vector<std::string> allowed_skill_types;
};

FrontValues read_by_lines(std::span<const std::string_view> front) {
    FrontValues values;
    for (std::size_t index = 0; index < front.size();) {
        const auto pair = split_once(front[index], ':');
        if (!pair) {
            ++index;
            continue;
        }
        const std::size_t next = value_end(front, index);
        values.texts[std::string(trim(pair->first))] = joined_value(front, index, next);
        index = next;
    }
    values.equipped_skills = read_list(as_one_line_list(without_comment(values.texts["equipped-skills"])));
    values.allowed_skill_types = read_list(without_comment(values.texts["allowed-skill-types"]));
    return values;
}

FrontValues read_by_yaml(const std::map<std::string, YamlValue>& yaml, std::string_view filename) {
    FrontValues values;
    for (const auto& [key, value] : yaml)
        values.texts[key] = value.text ? *value.text : join(*value.list, "\n");
    const auto list = [&](const char* key, bool split_text) {
        const auto found = yaml.find(key);
        if (found == yaml.end())
            return std::vector<std::string>{};
        if (found->second.list)
            return *found->second.list;
        return read_list(split_text ? as_one_line_list(*found->second.text) : *found->second.text);
    };
    values.equipped_skills = list("equipped-skills", true);
    values.allowed_skill_types = list("allowed-skill-types", false);
    if (const auto description = yaml.find("description"); description != yaml.end() && description->second.list)
        log_info("[Kvaro] The description of agent {} is a list, which is read as its lines: write it as text",
                 filename);
    return values;
}

/// How many lines, from the opening fence on, a new key goes after: those up to the last of the directives, tags and
/// anchors that open the front matter, as YAML takes a directive only before the first key and a tag or an anchor on
/// a line of its own for what follows it.
std::size_t lines_before_new_key(std::span<const std::string_view> front) {
    std::size_t after = 1;
    for (std::size_t index = 1; index < front.size(); ++index) {
        if (front[index].starts_with('%') || front[index].starts_with('!') || front[index].starts_with('&'))
            after = index + 1;
        else if (!without_comment(front[index]).empty())
            break;
    }
    return after;
}

}  // namespace

bool holds_one_yaml_document(const std::string& text) {
    struct Ignore : YAML::EventHandler {
        void OnDocumentStart(const YAML::Mark& /*mark*/) override {}
        void OnDocumentEnd() override {}
        void OnNull(const YAML::Mark& /*mark*/, YAML::anchor_t /*anchor*/) override {}
        void OnAlias(const YAML::Mark& /*mark*/, YAML::anchor_t /*anchor*/) override {}
        void OnScalar(const YAML::Mark& /*mark*/, const std::string& /*tag*/, YAML::anchor_t /*anchor*/,
                      const std::string& /*value*/) override {}
        void OnSequenceStart(const YAML::Mark& /*mark*/, const std::string& /*tag*/, YAML::anchor_t /*anchor*/,
                             YAML::EmitterStyle::value /*style*/) override {}
        void OnSequenceEnd() override {}
        void OnMapStart(const YAML::Mark& /*mark*/, const std::string& /*tag*/, YAML::anchor_t /*anchor*/,
                        YAML::EmitterStyle::value /*style*/) override {}
        void OnMapEnd() override {}
    } ignore;
    std::istringstream stream(text);
    YAML::Parser parser(stream);
    parser.HandleNextDocument(ignore);
    return !parser.HandleNextDocument(ignore);
}

std::optional<AgentDefinition> parse_agent_frontmatter(std::string_view content, std::string_view filename) {
    const auto all = lines(without_mark(content));
    if (all.empty() || !is_fence(all.front()))
        return std::nullopt;
    const auto end = front_matter_end(all);
    const auto front = std::span(all).first(end);
    // What a YAML reader takes, as the agent program does, wherever YAML reads the front matter.
    const auto yaml = read_as_yaml(front.subspan(std::min<std::size_t>(1, front.size())));
    auto values = yaml ? read_by_yaml(*yaml, filename) : read_by_lines(front);

    AgentDefinition agent;
    agent.id = values.texts["id"];
    agent.name = values.texts["name"];
    agent.role = values.texts["role"];
    agent.avatar = values.texts["avatar"];
    agent.equipped_skills = std::move(values.equipped_skills);
    agent.allowed_skill_types = std::move(values.allowed_skill_types);
    agent.include_universal_skills = is_yes(values.texts["include-universal-skills"]);
    agent.description = values.texts["description"];
    agent.instructions = trim(join(all | std::views::drop(end + 1), "\n"));
    agent.filename = filename;
    return agent;
}

std::string rewrite_equipped_skills(std::string_view content, const std::vector<std::string>& skills) {
    const auto mark = content.starts_with(byte_order_mark) ? byte_order_mark : std::string_view();
    const auto text = content.substr(mark.size());
    const auto all = lines(text);
    const auto raw = lines_with_endings(text);
    const auto end = front_matter_end(all);
    const auto front = std::span(all).first(end);

    std::vector<std::string> items;
    for (const auto& skill : skills)
        items.push_back(as_yaml_item(skill));
    const auto value = fmt::format("[{}]", join(items, ", "));

    // The reader takes the last of repeated keys, so every copy goes with the lines that it goes on over, and the new
    // value stands where the first stood. Every other line is kept as it was, ending and all.
    std::string rewritten(mark);
    bool is_written = false;
    for (std::size_t index = 0; index < front.size();) {
        if (!has_key(front[index], "equipped-skills")) {
            rewritten += raw[index++];
            continue;
        }
        const auto next = value_span_end(front, index);
        if (!std::exchange(is_written, true)) {
            const auto line = front[index];
            const auto colon = line.find(':');
            const auto comment = comment_start(line.substr(colon + 1));
            rewritten += fmt::format("{} {}", line.substr(0, colon + 1), value);
            if (comment != std::string_view::npos)
                rewritten += fmt::format(" {}", line.substr(colon + 1 + comment));
            rewritten += raw[index].substr(line.size());
        }
        index = next;
    }
    if (!is_written) {
        // First, where no line left without a colon can take it in as more of its own text, indented as the keys are.
        const auto ending = raw[0].substr(all[0].size());
        const auto first_key = std::ranges::find_if(
            front.subspan(1), [](std::string_view line) { return line.contains(':') && !trim(line).starts_with('#'); });
        const auto indent = first_key == front.subspan(1).end()
                                ? std::string_view()
                                : first_key->substr(0, first_key->size() - trim_start(*first_key).size());
        const auto line = fmt::format("{}equipped-skills: {}{}", indent, value, ending.empty() ? "\n" : ending);
        const auto after = lines_before_new_key(front);
        std::size_t at = mark.size();
        for (std::size_t index = 0; index < after; ++index)
            at += raw[index].size();
        rewritten.insert(at, raw[after - 1].ends_with('\n') ? line : "\n" + line);
    }
    for (std::size_t index = end; index < raw.size(); ++index)
        rewritten += raw[index];
    return rewritten;
}

}  // namespace kvaro
