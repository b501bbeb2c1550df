#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kvaro::testing {

/// Runs the real git in `folder` and gives its trimmed output. A failure ends the test.
std::string git(const std::string& folder, std::vector<std::string> arguments);

/// Contents by path within a working copy.
using GitFiles = std::map<std::string, std::string>;

/// Writes the files, commits every change and pushes. Gives the commit's hash.
std::string push_files(const std::string& clone, const GitFiles& files, const std::string& message = "Edit");

/// A bare repository in the sandbox whose branch "main" has one commit. It also gives the sandbox's user an identity.
class GitRemote {
public:
    explicit GitRemote(const GitFiles& files = {{"note.md", "first\n"}});

    const std::string& url() const { return url_; }

    /// Makes a working copy called `name` in the sandbox and gives its path.
    std::string clone(std::string_view name) const;

    /// What "main" holds at `path`, trimmed.
    std::string content(const std::string& path) const;
    /// The subject of the newest commit on "main".
    std::string last_message() const;

private:
    std::string url_;
};

}  // namespace kvaro::testing
