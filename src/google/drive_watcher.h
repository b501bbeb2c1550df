#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/dispatcher.h"

namespace kvaro {

/// Reports each file at most once every two seconds. A change that has to wait is reported once its two seconds are
/// over, so the last version of a file is always told. A file is forgotten two seconds after its last report, and
/// past `max_files` recent files a new one is reported without being remembered, so a flood costs a bounded amount.
class FileDebounce {
public:
    using Clock = std::chrono::steady_clock;

    /// A file is about 200 bytes here: this is under a megabyte, and more files than a person edits in two seconds.
    static constexpr std::size_t max_files = 4096;

    /// Whether to report a change of `path` now. If not, it is held until `due`.
    bool admit(const std::string& path, Clock::time_point now);
    /// When the first held change is to be reported, if any is.
    std::optional<Clock::time_point> due() const;
    /// The files whose held change is to be reported at `now`, in the order they were last reported.
    std::vector<std::string> take_due(Clock::time_point now);

    std::size_t remembered() const { return files_.size(); }

private:
    struct File {
        Clock::time_point reported;
        bool holding = false;
    };
    using Files = std::map<std::string, File>;

    Files files_;
    /// Every remembered file once, oldest report first.
    std::deque<Files::iterator> by_report_;
    std::size_t holding_ = 0;
};

/// start_gdrive_watcher and stop_gdrive_watcher. New content anywhere in the Drive mirror, whoever wrote it, becomes a
/// "gdrive:file-changed" event; what to upload is for the page to decide.
void add_drive_watcher_commands(Dispatcher& commands);

}  // namespace kvaro
