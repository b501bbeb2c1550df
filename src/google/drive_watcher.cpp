#include "google/drive_watcher.h"

#include <thread>
#include <utility>

#include "base/cancellation.h"
#include "base/log.h"
#include "base/text.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/watcher.h"
#include "vault/mirror.h"

namespace kvaro {
namespace {

constexpr std::chrono::seconds event_spacing{2};

/// Needs no lock: only synchronous commands touch it, and they run one at a time.
struct GdriveWatcherState {
    std::jthread loop;
};

/// Many programs save by renaming a finished file over the old one.
bool is_content_change(const platform::Change& change) {
    using enum platform::ChangeKind;
    return (change.kind == Saved || change.kind == MovedIn) && !platform::is_directory(change.path);
}

/// A download lies in a folder that is named after its Drive id.
std::string file_id_of(const std::string& path) {
    const std::string folder = platform::file_name(platform::parent_path(path));
    return is_valid_utf8(folder) ? folder : "";
}

void gdrive_watch_loop(platform::Watcher& watcher, const App& app) {
    FileDebounce debounce;
    while (!stop_requested()) {
        const auto change = watcher.next();
        if (!change || !is_content_change(*change))
            continue;
        const std::string path = to_valid_utf8(change->path);
        if (debounce.admit(path, FileDebounce::Clock::now()))
            app.emit("gdrive:file-changed",
                     Json(Json::Object{{"fileId", file_id_of(change->path)}, {"filePath", path}}));
    }
}

Result<void> start_gdrive_watcher(const App& app, GdriveWatcherState& state, const std::string& root_folder_id) {
    TRY(check_mirror_name(root_folder_id));
    const std::string vault_folder = TRY(gdrive_mirror_folder(root_folder_id), "Failed to watch gdrive dir: {}");
    const std::string mirror_root = platform::parent_path(vault_folder);
    // The watch does not depend on it, and a download would make it again.
    std::ignore = platform::create_directories(vault_folder);

    auto watcher = TRY(platform::Watcher::create(), "Failed to create gdrive watcher: {}");
    TRY(watcher.watch(mirror_root), "Failed to watch gdrive dir: {}");
    state.loop = start_worker([watcher = std::move(watcher), &app]() mutable { gdrive_watch_loop(watcher, app); });
    log_info("[GdriveWatcher] Started watching: {} (ensured root: {})", mirror_root, vault_folder);
    return {};
}

void stop_gdrive_watcher(GdriveWatcherState& state) {
    state.loop = {};
    log_info("[GdriveWatcher] Stopped");
}

}  // namespace

bool FileDebounce::admit(const std::string& path, Clock::time_point now) {
    const auto [last, is_first] = last_admitted_.try_emplace(path, now);
    if (!is_first && now - last->second < event_spacing)
        return false;
    last->second = now;
    return true;
}

void add_drive_watcher_commands(Dispatcher& commands) {
    commands.app().manage<GdriveWatcherState>();
    commands.sync("start_gdrive_watcher", start_gdrive_watcher, {"rootFolderId"});
    commands.sync("stop_gdrive_watcher", stop_gdrive_watcher);
}

}  // namespace kvaro
