/*
 * Feeds the git parsers twice: with the input as raw output, where any bytes may come, and with
 * well-formed status output built around two names taken from the input.
 */
#include <algorithm>

#include <fmt/core.h>

#include "base/text.h"
#include "support/fuzz.h"
#include "vault/git_parsers.h"

namespace kvaro {
namespace {

void check_as_output(std::string_view output) {
    for (const auto& entry : parse_git_status(output))
        REQUIRE(is_valid_utf8(entry.path) && is_valid_utf8(entry.status));

    // Branches and log entries come one to a filled line, so even a malformed line must yield an
    // entry.
    const auto filled = std::ranges::count_if(lines(output), [](std::string_view line) { return !line.empty(); });
    REQUIRE(std::ssize(parse_git_branches(output)) == filled);
    REQUIRE(std::ssize(parse_git_log(output)) == filled);
}

/// Whoever shares a vault chooses the names in it.
void check_as_names(std::string_view old_name, std::string_view name) {
    if (old_name.contains('\0') || name.contains('\0'))
        return;
    const auto output = fmt::format("?? {0}{2}R  {0}{2}{1}{2}UU {0}{2}", name, old_name, '\0');
    const auto entries = parse_git_status(output);
    REQUIRE(entries.size() == 3);
    for (const auto& entry : entries)
        REQUIRE(entry.path == to_valid_utf8(name));
    REQUIRE(parse_conflicted_paths(output) == std::vector{to_valid_utf8(name)});
}

}  // namespace

void fuzz(std::string_view input) {
    check_as_output(input);
    if (const auto names = split_once(input, '\n'))
        check_as_names(names->first, names->second);
}

}  // namespace kvaro
