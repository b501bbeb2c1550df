#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "base/function_ref.h"
#include "json/text_source.h"
#include "schedules/records.h"

// In the application data folder:
//
//     schedules/index.json                    every Schedule
//     schedules/scripts/ID_task.ps1           the user's script, whatever its language
//     schedules/scripts/ID_runner.ps1         what the scheduled task names
//     schedules/runs/ID/END-TIME.json         a ScheduleRun

namespace kvaro {

/// Where the files of all schedules are. Nothing is created.
struct SchedulesFolder {
    static Result<SchedulesFolder> of(const App& app);

    std::string path() const;
    std::string index() const;
    std::string scripts_dir() const;
    /// Holds a folder of runs for each schedule.
    std::string runs_dir() const;

    std::string data_dir;
};

/// Where one schedule's files are. Nothing is created.
struct ScheduleFiles {
    /// Fails for an id that is not a plain file name.
    static Result<ScheduleFiles> of(const App& app, std::string_view id);
    /// For a firing, which is told only the runner's path.
    static Result<ScheduleFiles> of_runner(std::string_view runner_path);

    SchedulesFolder folder() const { return {data_dir}; }
    std::string scripts_dir() const { return folder().scripts_dir(); }
    std::string task_script() const;
    std::string runner_script() const;
    std::string runs_dir() const;
    /// The user's alone, as is all that Kvaro keeps of schedules.
    Result<void> create_folders() const;

    std::string data_dir;
    std::string id;
};

/// Each line of a run's output, to the page and into its record, is cut there; an endless one takes no more room.
inline constexpr std::size_t longest_output_line = 64 << 10;
/// Of each stream of a record, this much of its start and as much of its end are kept.
inline constexpr std::size_t kept_output_half = 512 << 10;

struct ScheduleIndexState {
    std::mutex mutex;
};

/// The part of a file that JSON is read from.
std::string_view json_part(std::string_view text);

using Schedules = std::vector<Schedule>;

/// When the index is stored, next to a change of the system's tasks.
enum class Stored { BeforeTasks, AfterTasks };

/// The schedules that the scheduler holds tasks of, as far as the tasks and the schedules folder tell them, with names
/// of our own: for an index that was lost or cannot be read. Defined with the tasks.
Result<Schedules> recover_schedules(const App& app);

/// Reads and checks the index, lets `change` work on a copy and takes room on disk for the result, all before `tasks`
/// runs: a damaged index or a full disk fails with nothing changed. No other change of the index comes in between.
/// Where the index was stored first and `tasks` then fails, the old index is put back. A missing index is stored as
/// an empty one before `tasks` runs, so that a kill then leaves one that can be trusted. Gives what the index then
/// holds.
Result<Schedules> change_schedules(const App& app, FunctionRef<Result<void>(Schedules&)> change, Stored stored,
                                   FunctionRef<Result<void>(const Schedules&)> tasks);

/// The index as it was read. One that was lost or could not be read is rebuilt with recover_schedules when the
/// scheduler still holds tasks of ours, and stored; one that is missing still lists nothing, but says less than one
/// that lists nothing.
struct ScheduleIndex {
    Schedules schedules;
    bool exists = false;

    bool lists(std::string_view id) const;
};

/// Reads and checks the index and lets `work` act on what it lists, with no change of the index in between.
Result<void> with_schedules(const App& app, FunctionRef<Result<void>(const ScheduleIndex&)> work);

/// The entry of one schedule, if the index has one.
Result<std::optional<Schedule>> find_schedule(const App& app, std::string_view id);

/// Reads the index, lets `change` work on it and saves it if it differs, with no other change in between. Gives what
/// the index then holds.
Result<Schedules> update_schedules_index(const App& app, FunctionRef<void(Schedules&)> change);

/// The same for the entry of one schedule, if it has one.
Result<void> update_schedule(const App& app, std::string_view id, FunctionRef<void(Schedule&)> change);

/// Why a run's record was not stored.
inline constexpr std::string_view deleted_while_running = "Its schedule was deleted while it ran.";

/// One run's record, with output as a run now keeps it; a very large one, which an older Kvaro may have left, is read
/// within that bound.
Result<ScheduleRun> read_schedule_run(const std::string& path);
/// The same from text that comes in pieces, whose output is cut to that bound as it is read.
Result<ScheduleRun> read_schedule_run_in_pieces(json::NextPiece next_piece);

/// Never replaces the record of another run, and makes no folder: one that is gone went with its schedule.
Result<void> save_schedule_run(const ScheduleFiles& files, const ScheduleRun& run);

/// Newest first, with output as a run now keeps it. A record that cannot be read is passed over: it may be half
/// written.
Result<std::vector<ScheduleRun>> get_schedule_runs(const App& app, std::string_view schedule_id, std::uint64_t limit);

/// The same without the output, so that a history asked for often costs little.
Result<std::vector<ScheduleRunSummary>> list_schedule_runs(const App& app, std::string_view schedule_id,
                                                           std::uint64_t limit);

/// One run's record by its id, with output as `get_schedule_runs` gives it.
Result<ScheduleRun> get_schedule_run(const App& app, std::string_view schedule_id, std::string_view run_id);

Result<std::string> get_schedule_script(const App& app, std::string_view id);
Result<void> update_schedule_script(const App& app, std::string_view id, std::string_view script_content);

std::string now_rfc3339();

}  // namespace kvaro
