#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "base/function_ref.h"
#include "schedules/records.h"

// In the application data folder:
//
//     schedules/index.json                    every Schedule
//     schedules/scripts/ID_task.ps1           the user's script, whatever its language
//     schedules/scripts/ID_runner.ps1         what the scheduled task names
//     schedules/runs/ID/END-TIME.json         a ScheduleRun

namespace kvaro {

/// Where one schedule's files are. Nothing is created.
struct ScheduleFiles {
    /// Fails for an id that is not a plain file name.
    static Result<ScheduleFiles> of(const App& app, std::string_view id);
    /// For a firing, which is told only the runner's path.
    static Result<ScheduleFiles> of_runner(std::string_view runner_path);

    std::string scripts_dir() const;
    std::string task_script() const;
    std::string runner_script() const;
    std::string runs_dir() const;
    /// The user's alone, as is all that Kvaro keeps of schedules.
    Result<void> create_folders() const;

    std::string data_dir;
    std::string id;
};

struct ScheduleIndexState {
    std::mutex mutex;
};

using Schedules = std::vector<Schedule>;

/// When the index is stored, next to a change of the system's tasks.
enum class Stored { BeforeTasks, AfterTasks };

/// Reads and checks the index, lets `change` work on a copy and takes room on disk for the result, all before `tasks`
/// runs: a damaged index or a full disk fails with nothing changed. No other change of the index comes in between.
/// Where the index was stored first and `tasks` then fails, the old index is put back. Gives what the index then holds.
Result<Schedules> change_schedules(const App& app, FunctionRef<Result<void>(Schedules&)> change, Stored stored,
                                   FunctionRef<Result<void>(const Schedules&)> tasks);

/// Reads the index, lets `change` work on it and saves it if it differs, with no other change in between. Gives what
/// the index then holds.
Result<Schedules> update_schedules_index(const App& app, FunctionRef<void(Schedules&)> change);

/// The same for the entry of one schedule, if it has one.
Result<void> update_schedule(const App& app, std::string_view id, FunctionRef<void(Schedule&)> change);

/// Never replaces the record of another run.
Result<void> save_schedule_run(const ScheduleFiles& files, const ScheduleRun& run);

/// Newest first. A record that cannot be read is passed over: it may be half written.
Result<std::vector<ScheduleRun>> get_schedule_runs(const App& app, std::string_view schedule_id, std::uint64_t limit);

Result<std::string> get_schedule_script(const App& app, std::string_view id);
Result<void> update_schedule_script(const App& app, std::string_view id, std::string_view script_content);

std::string now_rfc3339();

}  // namespace kvaro
