/*
 * Runs git against repositories within the sandbox. A GitRemote creates a bare repository and
 * pushes a first commit from a seed clone. Later clones push to it too, while its contents and
 * messages are read from the bare repository itself, without a working copy.
 */
#include "support/git.h"

#include <utility>

#include "base/text.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "support/matchers.h"
#include "support/sandbox.h"

namespace kvaro::testing {

std::string git(const std::string& folder, std::vector<std::string> arguments) {
    const platform::Command command{"git", std::move(arguments), folder, {}};
    const auto run = MUST(platform::run(command));
    if (!run.status.success())
        abandon_test(fmt::format("git {} failed: {}{}", join(command.arguments, " "), run.output, run.error));
    return std::string(trim(run.output));
}

std::string push_files(const std::string& clone, const GitFiles& files, const std::string& message) {
    for (const auto& [path, content] : files)
        put_file(platform::join_path(clone, path), content);
    git(clone, {"add", "-A"});
    // With `--allow-empty`, an empty map or unchanged contents still make a commit, where git
    // would otherwise fail.
    git(clone, {"commit", "--allow-empty", "-m", message});
    git(clone, {"push"});
    return git(clone, {"rev-parse", "HEAD"});
}

GitRemote::GitRemote(const GitFiles& files) : url_(sandbox_path("remote/notes.git")) {
    // Comes before any git command: `init` takes the branch name from it, and committing needs the
    // identity.
    put_file(home_path(".gitconfig"),
             "[user]\nname = Ada Tester\nemail = ada@example.com\n[init]\ndefaultBranch = main\n");
    git(sandbox_path(), {"init", "--bare", url_});
    push_files(clone("remote/seed"), files, "Start");
}

std::string GitRemote::clone(std::string_view name) const {
    auto path = sandbox_path(name);
    git(sandbox_path(), {"clone", url_, path});
    return path;
}

std::string GitRemote::content(const std::string& path) const {
    return git(url_, {"cat-file", "blob", "main:" + path});
}

std::string GitRemote::last_message() const {
    return git(url_, {"log", "-1", "--format=%s", "main"});
}

}  // namespace kvaro::testing
