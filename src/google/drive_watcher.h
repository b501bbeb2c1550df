#pragma once

#include <chrono>
#include <map>
#include <string>

#include "app/dispatcher.h"

namespace kvaro {

/// Lets one change of each file through every two seconds. The rest are dropped, not delayed.
class FileDebounce {
public:
    using Clock = std::chrono::steady_clock;

    bool admit(const std::string& path, Clock::time_point now);

private:
    std::map<std::string, Clock::time_point> last_admitted_;
};

/// start_gdrive_watcher and stop_gdrive_watcher. New content anywhere in the Drive mirror, whoever wrote it, becomes a
/// "gdrive:file-changed" event; what to upload is for the page to decide.
void add_drive_watcher_commands(Dispatcher& commands);

}  // namespace kvaro
