/*
 * Finds an installed browser, prepares its data folder and runs it with a debugging pipe. The
 * setting becomes a key, the key selects a KnownBrowser, and the first of its programs that is
 * found gives the executable. BotBrowser::start then takes over the profile and puts the process,
 * its DevTools connection and a thread that reads its error output into one Running.
 * await_debugger draws on all of these to tell a browser that answers from one that has exited. On
 * destruction the processes are ended first, then the thread is joined, and a throwaway folder is
 * removed last.
 */
#include "meetings/bot_browser.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

#include "app/app.h"
#include "base/cancellation.h"
#include "base/ids.h"
#include "base/log.h"
#include "base/text.h"
#include "meetings/meeting_link.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/paths.h"

namespace kvaro {
namespace {

// Keys are compared exactly and are all in lower case, so a setting has to go through
// meet_browser_key first. No key stands in two of the tables below, so the order in which they are
// searched does not matter.
struct KnownBrowser {
    std::vector<std::string_view> keys;
    /// In order of preference.
    std::vector<std::string> programs;
    std::string_view not_found;

    bool has_key(std::string_view key) const { return std::ranges::find(keys, key) != keys.end(); }
};

const KnownBrowser chrome{
    {"chrome", "google_chrome"},
    {"google-chrome", "google-chrome-stable"},
    "Google Chrome not found (install Chrome or use a standard install path).",
};
const KnownBrowser edge{
    {"edge", "msedge", "microsoft_edge"},
    {"microsoft-edge", "microsoft-edge-stable"},
    "Microsoft Edge not found (install Edge or use a standard install path).",
};
const KnownBrowser brave{
    {"brave"},
    {"brave-browser", "brave"},
    "Brave Browser not found (install Brave or use a standard install path).",
};
const KnownBrowser chromium{
    {"chromium"},
    {"chromium", "chromium-browser"},
    "Chromium not found (install Chromium or choose Google Chrome in settings).",
};

// The first program found wins: with both installed, google-chrome is taken before
// google-chrome-stable. A failed search for one name is not reported by itself, only the browser's
// own message once all names have failed.
Result<std::string> find_executable(const KnownBrowser& browser) {
    for (const std::string& program : browser.programs) {
        if (auto path = platform::find_program(program))
            return std::move(*path);
    }
    return fail("{}", browser.not_found);
}

Result<std::string> find_default_browser() {
    auto found = find_executable(chrome);
    if (!found) {
        if (auto substitute = find_executable(chromium))
            return substitute;
    }
    // With neither browser there, the user reads the message about Chrome, not the one about its
    // substitute.
    return found;
}

/// A browser's helpers die a moment after it, and may add a last file meanwhile. Quit must not cut this short.
void remove_profile(const std::string& path) {
    // Ten attempts with nine pauses of 20 ms between them, so the pauses add up to about 180 ms
    // before it gives up and logs the last error.
    constexpr int attempts = 10;
    for (int attempt = 1;; ++attempt) {
        const auto removed = platform::remove_tree(path);
        // A failed removal still counts as done if the folder has gone by now.
        if (removed || !platform::exists(path))
            return;
        if (attempt == attempts)
            return log_error("[Kvaro] Could not remove browser profile {}: {}", path, removed.error());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

// " Edge " gives "edge"; no setting, or one of blanks only, gives "chrome".
std::string meet_browser_key(const std::optional<std::string>& setting) {
    return !setting || is_blank(*setting) ? "chrome" : to_lower(trim(*setting));
}

Result<std::string> resolve_meet_browser(const std::optional<std::string>& setting) {
    // Has to come before the key is made. A blank setting would turn into "chrome" there, and then
    // Chromium would no longer be tried, as it is not for a user who names Chrome.
    if (!setting || is_blank(*setting))
        return find_default_browser();
    const std::string key = meet_browser_key(setting);
    for (const KnownBrowser* browser : {&chrome, &edge, &brave, &chromium}) {
        if (browser->has_key(key))
            return find_executable(*browser);
    }
    return fail("Unknown Meet browser {}. Use chrome, edge, brave, or chromium.", key);
}

Result<std::string> find_chrome_executable() {
    return find_executable(chrome);
}

bool check_chrome_installed() {
    return find_chrome_executable().has_value();
}

std::string_view browser_private_flag(std::string_view key) {
    // Any key that is not one of Edge's gets --incognito, an unknown one too.
    return edge.has_key(key) ? "--inprivate" : "--incognito";
}

std::optional<std::string> meet_origin(std::string_view address) {
    const std::string_view url = trim(address);
    const std::string_view rest = after_web_scheme(url).value_or("");
    const std::string_view authority = authority_of(rest);
    if (authority.empty())
        return std::nullopt;
    const std::string_view scheme = url.substr(0, url.size() - rest.size());
    return fmt::format("{}{}", scheme, authority);
}

Result<BrowserProfile> BrowserProfile::create_throwaway(std::string_view prefix) {
    TRY(platform::create_directories(TRY(platform::temp_dir())));
    std::string path = TRY(platform::private_temp_folder(std::string(prefix) + random_uuid()));
    return BrowserProfile(std::move(path), Lifetime::Throwaway);
}

Result<BrowserProfile> BrowserProfile::create_persistent() {
    const std::string data_dir = TRY(app_data_dir());
    TRY(platform::create_directories(data_dir));
    // The folder has the same name each time, which is how a sign-in carries over to the next run.
    std::string path = TRY(platform::claim_private_folder(platform::join_path(data_dir, "meet-user-profile")));
    return BrowserProfile(std::move(path), Lifetime::Persistent);
}

// The exchange leaves the source with an empty path, which the destructor takes to mean that there
// is nothing to remove. A plain move of the string does not promise that, and the source might
// then delete a folder that the new object is using.
BrowserProfile::BrowserProfile(BrowserProfile&& other) noexcept
    : path_(std::exchange(other.path_, {})), lifetime_(other.lifetime_) {}

BrowserProfile::~BrowserProfile() {
    if (!is_persistent() && !path_.empty())
        remove_profile(path_);
}

// Lives on the heap behind a unique_ptr, so its address stays the same when the BotBrowser is
// moved. The reading thread depends on that, as it holds a raw pointer. The mutex guards
// last_error_line; error_ended is atomic and is read without it.
struct BotBrowser::Running {
    platform::Process process;
    std::shared_ptr<DevTools> devtools;
    std::mutex mutex;
    std::string last_error_line;
    std::atomic<bool> error_ended = false;
    /// Last, so that it stops before the rest goes.
    std::jthread error_reader;

    Running(platform::Process started, platform::MessagePipe pipe)
        : process(std::move(started)), devtools(DevTools::create(std::move(pipe))) {}

    /// Its error output is read all along, since a full pipe would stop it.
    void keep_last_error_line() {
        // A failed read and the end of the output both come out as nullopt and end the loop.
        while (auto line = process.read_line(platform::Channel::Error).value_or(std::nullopt)) {
            const std::string text = to_valid_utf8(*line);
            // Blank lines are passed over so that they do not replace the last line that says
            // something.
            if (is_blank(text))
                continue;
            const std::scoped_lock lock(mutex);
            last_error_line = trim(text);
        }
        // Set only after the last line is stored, so whoever sees it true finds that line in
        // place.
        error_ended = true;
    }

    std::string describe_exit(const platform::ExitStatus& status) {
        std::string how =
            status.code ? fmt::format("exit code {}", *status.code) : fmt::format("signal {}", status.signal);
        // What it wrote last may still be on its way, unless helpers that outlive it hold the output open.
        for (int wait = 0; wait < 50 && !error_ended && sleep_for(std::chrono::milliseconds(10)); ++wait) {
        }
        // Locked only after the wait, which takes at most 50 times 10 ms, half a second. Held
        // during it, the lock would keep the reader from storing the very line being waited for.
        const std::scoped_lock lock(mutex);
        // A sentence first; the browser's own words, often about its command line, are for a closer look.
        if (last_error_line.empty())
            return fmt::format("The browser closed before Kvaro could reach it.\n\nIt ended with {}.", how);
        return fmt::format("The browser closed before Kvaro could reach it.\n\nIt ended with {}: {}", how,
                           last_error_line);
    }
};

Result<BotBrowser> BotBrowser::start(const std::string& executable, std::vector<std::string> arguments,
                                     BrowserProfile profile) {
    arguments.emplace_back("--remote-debugging-pipe");
    const platform::Streams streams{.error = platform::Stream::Pipe};
    auto [process, pipe] = TRY(platform::Process::start_with_message_pipe({executable, std::move(arguments)}, streams),
                               "Failed to start browser: {}");
    auto running = std::make_unique<Running>(std::move(process), std::move(pipe));
    // Started once Running is complete and at its final address, since the thread uses its
    // process, mutex and line at once.
    running->error_reader = start_worker([raw = running.get()] { raw->keep_last_error_line(); });
    return BotBrowser(std::move(profile), std::move(running));
}

BotBrowser::BotBrowser(BrowserProfile profile, std::unique_ptr<Running> running)
    : profile_(std::move(profile)), running_(std::move(running)) {}

// Leaves the source without a Running, which is how its destructor knows that it has no browser to
// end.
BotBrowser::BotBrowser(BotBrowser&& other) noexcept
    : profile_(std::move(other.profile_)), running_(std::move(other.running_)) {}

BotBrowser::~BotBrowser() {
    if (!running_)
        return;
    // The processes must be gone before the members are destroyed. Those go in reverse order,
    // running_ and then profile_, so a throwaway folder is not removed under a browser that still
    // writes to it.
    platform::Process& process = running_->process;
    if (profile_.is_persistent()) {
        // Only an interrupt makes it close in order. When terminated it drops its latest cookies, a new sign-in too.
        process.interrupt(std::chrono::seconds(1));
        process.shut_down();
    }
    // Helpers are killed even if the browser itself has gone.
    process.kill();
}

const std::shared_ptr<DevTools>& BotBrowser::devtools() const {
    return running_->devtools;
}

Result<void> BotBrowser::await_debugger(std::chrono::milliseconds timeout) const {
    // Only the fact of an answer counts; the version in it is not looked at.
    const auto answer = running_->devtools->call("Browser.getVersion", {}, std::nullopt, timeout);
    if (answer)
        return {};
    // A cancelled call is passed on with its own error, so that an interrupted thread is not
    // reported as a browser that failed.
    if (answer.error().code == std::errc::operation_canceled)
        return fail(answer.error());
    // The pipe closes as the browser exits, a moment before its status can be had.
    if (const auto status = TRY(running_->process.wait_for(std::chrono::seconds(2))))
        return fail("{}", running_->describe_exit(*status));
    // Reached when the browser is still running after those two seconds, for instance because it
    // did not answer within the timeout.
    return fail("The browser could not be reached: {}", answer.error());
}

Result<platform::ExitStatus> BotBrowser::wait() const {
    return running_->process.wait();
}

}  // namespace kvaro
