#include "vault/git_parsers.h"

#include <utility>

#include "base/text.h"

namespace kvaro {
namespace {

/// Takes from `rest` what follows a backslash, and gives the byte that it stands for.
char take_escape(std::string_view& rest) {
    constexpr std::size_t octal_digits = 3;
    constexpr std::string_view letters = "abfnrtv";
    constexpr std::string_view controls = "\a\b\f\n\r\t\v";

    const auto digits = rest.substr(0, octal_digits);
    if (const auto byte = parse_integer<unsigned char>(digits, 8)) {
        rest.remove_prefix(digits.size());
        return static_cast<char>(*byte);
    }
    const char letter = rest.front();
    rest.remove_prefix(1);
    const auto index = letters.find(letter);
    return index == std::string_view::npos ? letter : controls[index];
}

/// Takes from `rest` a name that git has quoted like a C string.
std::string take_quoted(std::string_view& rest) {
    std::string name;
    rest.remove_prefix(1);
    while (!rest.empty()) {
        const char byte = rest.front();
        rest.remove_prefix(1);
        if (byte == '"')
            break;
        name += byte == '\\' && !rest.empty() ? take_escape(rest) : byte;
    }
    return name;
}

std::string unquote(std::string_view name) {
    return name.starts_with('"') ? to_valid_utf8(take_quoted(name)) : to_valid_utf8(name);
}

/// The second name of "old -> new". A quoted old name may hold an arrow of its own.
std::string_view new_name(std::string_view names) {
    auto rest = names;
    if (rest.starts_with('"'))
        take_quoted(rest);
    const auto sides = split_once(rest, " -> ");
    return sides ? sides->second : names;
}

std::optional<GitFileStatus> parse_status_line(std::string_view line) {
    constexpr std::size_t path_start = 3;
    if (line.size() < path_start || !is_valid_utf8(line.substr(0, path_start)))
        return std::nullopt;
    const auto code = line.substr(0, 2);
    const auto names = line.substr(path_start);
    const bool has_old_name = code.contains('R') || code.contains('C');
    return GitFileStatus{.path = unquote(has_old_name ? new_name(names) : names), .status = to_valid_utf8(trim(code))};
}

bool is_unmerged(std::string_view status) {
    return status.contains('U') || status == "AA" || status == "DD";
}

/// Takes from `rest` everything up to and including its first tab, and gives what stood before the tab.
std::string take_field(std::string_view& rest) {
    const auto [field, after] = split_once(rest, '\t').value_or(std::pair{rest, std::string_view()});
    rest = after;
    return std::string(field);
}

}  // namespace

std::vector<GitFileStatus> parse_git_status(std::string_view output) {
    std::vector<GitFileStatus> entries;
    for (const auto line : lines(output)) {
        if (auto entry = parse_status_line(line))
            entries.push_back(std::move(*entry));
    }
    return entries;
}

std::optional<std::string> next_conflicted_path(std::string_view line) {
    auto entry = parse_status_line(line);
    if (!entry || !is_unmerged(entry->status))
        return std::nullopt;
    return std::move(entry->path);
}

std::vector<GitBranchInfo> parse_git_branches(std::string_view output) {
    std::vector<GitBranchInfo> branches;
    for (auto line : lines(output)) {
        if (line.empty())
            continue;
        auto name = take_field(line);
        branches.push_back({.name = std::move(name), .is_current = trim(line) == "*"});
    }
    return branches;
}

std::vector<GitCommitInfo> parse_git_log(std::string_view output) {
    std::vector<GitCommitInfo> commits;
    for (auto line : lines(output)) {
        if (line.empty())
            continue;
        auto& commit = commits.emplace_back();
        for (auto* field : {&commit.hash, &commit.short_hash, &commit.author, &commit.date})
            *field = take_field(line);
        commit.message = line;
    }
    return commits;
}

}  // namespace kvaro
