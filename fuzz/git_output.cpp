#include <algorithm>

#include <fmt/core.h>

#include "base/text.h"
#include "support/fuzz.h"
#include "vault/git_parsers.h"

namespace kvaro {
namespace {

/// As status prints a name, with `core.quotePath` on.
std::string quote_as_git(std::string_view name) {
    constexpr std::string_view special = "\a\b\f\n\r\t\v\"\\";
    constexpr std::string_view letters = "abfnrtv\"\\";
    std::string escaped;
    for (const char byte : name) {
        const auto value = static_cast<unsigned char>(byte);
        if (special.contains(byte))
            escaped += {'\\', letters[special.find(byte)]};
        else if (value < ' ' || value > '~')
            escaped += fmt::format("\\{:03o}", value);
        else
            escaped += byte;
    }
    return escaped == name && !name.contains(' ') ? escaped : '"' + escaped + '"';
}

void check_as_output(std::string_view output) {
    for (const auto& entry : parse_git_status(output))
        REQUIRE(is_valid_utf8(entry.path) && is_valid_utf8(entry.status));

    const auto filled = std::ranges::count_if(lines(output), [](std::string_view line) { return !line.empty(); });
    REQUIRE(std::ssize(parse_git_branches(output)) == filled);
    REQUIRE(std::ssize(parse_git_log(output)) == filled);
}

/// Whoever shares a vault chooses the names in it.
void check_as_names(std::string_view old_name, std::string_view name) {
    const std::string quoted = quote_as_git(name);
    const auto entries = parse_git_status(fmt::format("?? {0}\nR  {1} -> {0}\n", quoted, quote_as_git(old_name)));
    REQUIRE(entries.size() == 2);
    for (const auto& entry : entries)
        REQUIRE(entry.path == to_valid_utf8(name));
    REQUIRE(next_conflicted_path("UU " + quoted) == to_valid_utf8(name));
}

}  // namespace

void fuzz(std::string_view input) {
    check_as_output(input);
    if (const auto names = split_once(input, '\n'))
        check_as_names(names->first, names->second);
}

}  // namespace kvaro
