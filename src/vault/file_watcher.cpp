/*
 * Watches a folder from a worker thread and emits an event, at a limited rate, when something in
 * it changes. The worker owns the platform watcher and a throttle, which decides both whether to
 * report now and how long the next wait may last. The start and stop commands share one state,
 * whose thread handle ends the loop when it is replaced.
 */
#include "vault/file_watcher.h"

#include <optional>
#include <thread>
#include <utility>

#include "base/cancellation.h"
#include "base/log.h"
#include "base/text.h"
#include "platform/watcher.h"

namespace kvaro {
namespace {

using Clock = ChangeThrottle::Clock;

constexpr std::chrono::milliseconds event_spacing{500};

/// Needs no lock: only synchronous commands touch it, and they run one at a time.
struct WatcherState {
    std::optional<std::string> folder;
    std::jthread loop;
};

Result<std::optional<platform::Change>> next_change(platform::Watcher& watcher, const ChangeThrottle& throttle) {
    // While a change is held, the wait ends when it falls due, and an empty result sends the loop
    // to `take_due`. Rounding up keeps the wait from ending a fraction of a millisecond early.
    if (const auto due = throttle.due())
        return watcher.next_within(std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now()));
    return std::optional(TRY(watcher.next()));
}

void file_watch_loop(platform::Watcher& watcher, const App& app, const std::string& folder) {
    ChangeThrottle throttle(Clock::now());
    while (!stop_requested()) {
        const auto change = next_change(watcher, throttle);
        if (!change) {
            if (!stop_requested())
                log_error("[FileWatcher] Watch error: {}", change.error());
        } else if (*change ? throttle.admit(Clock::now()) : throttle.take_due(Clock::now())) {
            if (*change)
                log_info("[FileWatcher] File change detected: [{}]", quote_for_message((*change)->path));
            app.emit("files:changed", folder);
        }
    }
    log_info("[FileWatcher] Watcher disconnected, stopping");
}

Result<void> start_watching(const App& app, WatcherState& state, const std::string& path) {
    auto watcher = TRY(platform::Watcher::create(), "Failed to create watcher: {}");
    TRY(watcher.watch(path), "Failed to watch path: {}");
    // The new watcher is ready by now, so a failure above leaves a running watch alone. The
    // assignment asks the old thread to stop and joins it.
    state.loop =
        start_worker([watcher = std::move(watcher), &app, path]() mutable { file_watch_loop(watcher, app, path); });
    state.folder = path;
    log_info("[FileWatcher] Started watching: {}", path);
    return {};
}

void stop_watching(WatcherState& state) {
    // Assigning an empty thread joins the old one, so the loop is over before the folder is
    // cleared.
    state.loop = {};
    log_info("[FileWatcher] Stopped watching: {}", describe_optional(std::exchange(state.folder, std::nullopt)));
}

}  // namespace

bool ChangeThrottle::admit(Clock::time_point now) {
    // After a report at 0 ms, a change at 200 is held until 500. Another at 300 adds nothing, and
    // a single report goes out for both.
    holding_ = true;
    return take_due(now);
}

std::optional<Clock::time_point> ChangeThrottle::due() const {
    return holding_ ? std::optional(last_reported_ + event_spacing) : std::nullopt;
}

bool ChangeThrottle::take_due(Clock::time_point now) {
    if (!holding_ || now - last_reported_ < event_spacing)
        return false;
    holding_ = false;
    last_reported_ = now;
    return true;
}

void add_watcher_commands(Dispatcher& commands) {
    commands.app().manage<WatcherState>();
    commands.sync("start_watching", start_watching, {"path"});
    commands.sync("stop_watching", stop_watching);
}

}  // namespace kvaro
