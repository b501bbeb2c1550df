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

void report_change(const App& app, const std::string& path) {
    app.emit("gdrive:file-changed",
             Json(Json::Object{{"fileId", file_id_of(path)}, {"filePath", to_valid_utf8(path)}}));
}

Result<std::optional<platform::Change>> next_change(platform::Watcher& watcher, const FileDebounce& debounce) {
    if (const auto due = debounce.due())
        return watcher.next_within(std::chrono::ceil<std::chrono::milliseconds>(*due - FileDebounce::Clock::now()));
    return std::optional(TRY(watcher.next()));
}

void gdrive_watch_loop(platform::Watcher& watcher, const App& app) {
    using Clock = FileDebounce::Clock;
    FileDebounce debounce;
    while (!stop_requested()) {
        const auto change = next_change(watcher, debounce);
        for (const std::string& path : debounce.take_due(Clock::now()))
            report_change(app, path);
        if (change && *change && is_content_change(**change) && debounce.admit((*change)->path, Clock::now()))
            report_change(app, (*change)->path);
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
    if (const auto known = files_.find(path); known != files_.end()) {
        // Even if its time is up: take_due reports it next, and the order of reports stays as it is.
        holding_ += !std::exchange(known->second.holding, true);
        return false;
    }
    if (files_.size() < max_files)
        by_report_.push_back(files_.emplace(path, File{now}).first);
    return true;
}

std::optional<FileDebounce::Clock::time_point> FileDebounce::due() const {
    if (holding_ == 0)
        return std::nullopt;
    // Those before the first held file are forgotten on the way.
    return by_report_.front()->second.reported + event_spacing;
}

std::vector<std::string> FileDebounce::take_due(Clock::time_point now) {
    std::vector<std::string> due;
    while (!by_report_.empty() && now - by_report_.front()->second.reported >= event_spacing) {
        const auto file = by_report_.front();
        by_report_.pop_front();
        if (!file->second.holding) {
            files_.erase(file);
            continue;
        }
        due.push_back(file->first);
        file->second = File{now};
        --holding_;
        by_report_.push_back(file);
    }
    return due;
}

void add_drive_watcher_commands(Dispatcher& commands) {
    commands.app().manage<GdriveWatcherState>();
    commands.sync("start_gdrive_watcher", start_gdrive_watcher, {"rootFolderId"});
    commands.sync("stop_gdrive_watcher", stop_gdrive_watcher);
}

}  // namespace kvaro
