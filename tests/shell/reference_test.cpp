#include "base/text.h"
#include "embedded/command_reference.h"
#include "shell/backend.h"
#include "support/matchers.h"

namespace kvaro::testing {
namespace {

TEST(CommandReference, GivesEachCommandAsItIsRegistered) {
    Backend backend({}, [](std::string_view, const std::string&) {}, [] {});
    for (const auto& [name, mode, keys] : backend.commands().signatures()) {
        if (name.starts_with("plugin:"))
            continue;
        const std::string row =
            fmt::format("| `{}` | {} | {}|", name, mode == Dispatcher::Mode::Sync ? "sync" : "async",
                        keys.empty() ? "" : join(keys, ", ") + ' ');
        EXPECT_TRUE(embedded::command_reference.contains(row)) << "docs/commands.md lacks " << row;
    }
}

}  // namespace
}  // namespace kvaro::testing
