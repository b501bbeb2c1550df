#include "chat/claude_program.h"

#include <algorithm>
#include <vector>

#include "base/text.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/paths.h"

namespace kvaro {

Result<std::string> find_claude_binary() {
    if (auto on_path = platform::find_program("claude"))
        return std::move(*on_path);
    if (const auto home = platform::profile_dir()) {
        for (const std::string_view folder : {".local/bin", ".claude/local"}) {
            if (std::string candidate = platform::join_path(*home, folder, "claude"); platform::exists(candidate))
                return candidate;
        }
    }
    return fail("Claude executable not found. Checked: PATH, ~/.local/bin, ~/.claude/local");
}

platform::Environment claude_environment() {
    const auto home = platform::profile_dir();
    if (!home)
        return {};
    const std::string local_bin = platform::join_path(*home, ".local/bin");
    const std::string path = platform::environment_variable("PATH").value_or("");

    std::vector<std::string_view> folders = split(path, ':');
    std::erase(folders, "");  // An empty element means the working folder, which is the vault.
    if (platform::exists(local_bin) && std::ranges::find(folders, local_bin) == folders.end())
        folders.insert(folders.begin(), local_bin);
    if (folders.empty())
        return {{"PATH", std::nullopt}};
    return {{"PATH", join(folders, ":")}};
}

}  // namespace kvaro
