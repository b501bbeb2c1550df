/*
 * Builds the table row that each registered command should have and looks for that exact text in
 * the embedded reference.
 */
#include <array>

#include "base/text.h"
#include "embedded/command_reference.h"
#include "shell/backend.h"
#include "support/matchers.h"

namespace kvaro::testing {
namespace {

TEST(CommandReference, GivesEachCommandAsItIsRegistered) {
    // The mode's number is the index here, so the order must follow the enum's.
    constexpr std::array<std::string_view, 4> mode_names{"sync", "async", "web", "at once"};
    Backend backend({}, [](std::string_view, const std::string&) {}, [] {});
    for (const auto& [name, mode, keys] : backend.commands().signatures()) {
        if (name.starts_with("plugin:"))
            continue;
        // Keys a and b end the row in `| a, b |`, no keys in `| |`.
        const std::string row = fmt::format("| `{}` | {} | {}|", name, mode_names.at(static_cast<size_t>(mode)),
                                            keys.empty() ? "" : join(keys, ", ") + ' ');
        EXPECT_TRUE(embedded::command_reference.contains(row)) << "docs/commands.md lacks " << row;
    }
}

}  // namespace
}  // namespace kvaro::testing
