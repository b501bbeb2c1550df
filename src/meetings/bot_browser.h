#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "meetings/devtools.h"
#include "platform/process.h"

namespace kvaro {

/// The browser setting, trimmed and in lower case; "chrome" when it is blank.
std::string meet_browser_key(const std::optional<std::string>& setting);

/// The executable of the browser that the setting names. Give it the setting as it is: when that is blank, Chromium
/// stands in for a missing Chrome.
Result<std::string> resolve_meet_browser(const std::optional<std::string>& setting);

Result<std::string> find_chrome_executable();
bool check_chrome_installed();

/// The switch for a private window, given a meet_browser_key.
std::string_view browser_private_flag(std::string_view key);

/// "https://host:port" of an HTTP or HTTPS address whose scheme is in lower case.
std::optional<std::string> meet_origin(std::string_view address);

/// A browser's data folder, closed to other users.
class BrowserProfile {
public:
    /// A new temporary folder, named `prefix` and a UUID. It is removed with this object.
    static Result<BrowserProfile> create_throwaway(std::string_view prefix);
    /// The folder in which the user stays signed in. Only one browser can have it open.
    static Result<BrowserProfile> create_persistent();

    BrowserProfile(BrowserProfile&& other) noexcept;
    ~BrowserProfile();

    const std::string& path() const { return path_; }
    bool is_persistent() const { return lifetime_ == Lifetime::Persistent; }

private:
    enum class Lifetime { Throwaway, Persistent };

    BrowserProfile(std::string path, Lifetime lifetime) : path_(std::move(path)), lifetime_(lifetime) {}

    std::string path_;
    Lifetime lifetime_;
};

/// A running browser, steered through a pipe of its own. Destroying it ends all its processes, and only then lets go
/// of the profile.
class BotBrowser {
public:
    /// `arguments` are passed as they are, so they must name the profile; the switch for the pipe is added. Fails with
    /// "Failed to start browser: …".
    static Result<BotBrowser> start(const std::string& executable, std::vector<std::string> arguments,
                                    BrowserProfile profile);

    BotBrowser(BotBrowser&& other) noexcept;
    ~BotBrowser();

    const std::shared_ptr<DevTools>& devtools() const;

    /// Waits until the debugger answers. A browser that exits first is reported with its exit status and the last line
    /// that it wrote to its error output.
    Result<void> await_debugger(std::chrono::milliseconds timeout) const;

    /// Returns when the browser has exited.
    Result<platform::ExitStatus> wait() const;

private:
    struct Running;

    BotBrowser(BrowserProfile profile, std::unique_ptr<Running> running);

    BrowserProfile profile_;
    /// Absent once moved from.
    std::unique_ptr<Running> running_;
};

}  // namespace kvaro
