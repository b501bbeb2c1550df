#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string_view>
#include <vector>

#include "schedules/schedule_store.h"

namespace kvaro {

/// The scripts that Run now and Test are running, which Quit would stop. Any thread may use it.
class RunningScripts {
public:
    /// Counts its script as running while it lives.
    class Entry {
    public:
        Entry(Entry&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)), key_(other.key_) {}
        Entry& operator=(Entry&&) = delete;
        ~Entry() { end(); }

        /// Stops counting it now.
        void end();

    private:
        friend class RunningScripts;
        Entry(RunningScripts& owner, std::uint64_t key) : owner_(&owner), key_(key) {}

        RunningScripts* owner_;
        std::uint64_t key_;
    };

    [[nodiscard]] Entry add(RunningScript script);
    /// In the order in which they started.
    std::vector<RunningScript> list() const;

private:
    mutable std::mutex mutex_;
    std::map<std::uint64_t, RunningScript> by_key_;
    std::uint64_t last_key_ = 0;
};

/// Returns once the run has begun. Its lines go to the page as "schedule_run_output"; "schedule_run_done" follows when
/// its record is stored.
Result<void> run_schedule_now(App& app, std::string_view id);

/// Runs the text once and stores nothing.
Result<ScheduleRun> test_schedule_script(RunningScripts& running, std::string_view script_content);

/// A firing, in a process of its own. It leaves a record even of a script that cannot be started, and does nothing
/// while the last firing still runs.
Result<void> run_scheduled_task(const ScheduleFiles& files);

}  // namespace kvaro
