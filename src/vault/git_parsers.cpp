#include "vault/git_parsers.h"

#include <algorithm>
#include <utility>

#include "base/text.h"

namespace kvaro {
namespace {

/// Takes from `rest` everything up to and including its first NUL, and gives what stood before the NUL.
std::string_view take_record(std::string_view& rest) {
    const auto end = std::min(rest.find('\0'), rest.size());
    const auto record = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    return record;
}

/// Git's two letters without the blank that stands for "unchanged".
std::string_view status_letters(std::string_view code) {
    auto letters = code;
    while (letters.starts_with(' '))
        letters.remove_prefix(1);
    while (letters.ends_with(' '))
        letters.remove_suffix(1);
    // Anything but letters may be white space of another kind, which only a slower trim knows.
    const bool is_plain = std::ranges::all_of(letters, [](char byte) { return byte > ' ' && byte < '\x7f'; });
    return is_plain ? letters : trim(code);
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
    constexpr std::size_t path_start = 3;
    std::vector<GitFileStatus> entries;
    // A rename takes two records, so this is at most twice too many.
    entries.reserve(std::ranges::count(output, '\0'));
    // Then so is every record, cut at an ASCII NUL: a status of many names is checked once, not name by name.
    const bool is_valid = is_valid_utf8(output);
    while (!output.empty()) {
        const auto record = take_record(output);
        const auto code = record.substr(0, 2);
        // The old name of a rename or a copy follows the new one.
        if (code.contains('R') || code.contains('C'))
            take_record(output);
        // Git's codes are ASCII. Anything else is no status, and could leave the name starting inside a character.
        const auto is_ascii = [](char byte) { return static_cast<unsigned char>(byte) < 0x80; };
        if (record.size() < path_start || !std::ranges::all_of(record.substr(0, path_start), is_ascii))
            continue;
        const auto path = record.substr(path_start);
        entries.push_back(
            {.path = is_valid ? std::string(path) : to_valid_utf8(path), .status = std::string(status_letters(code))});
    }
    return entries;
}

std::vector<std::string> parse_conflicted_paths(std::string_view output) {
    std::vector<std::string> paths;
    for (auto& entry : parse_git_status(output)) {
        if (is_unmerged(entry.status))
            paths.push_back(std::move(entry.path));
    }
    return paths;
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
