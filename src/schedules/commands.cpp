/*
 * Ties the names of the schedule commands to the functions that carry them out. The shared index
 * state and the list of running scripts are put in the app before the first command is registered,
 * so a command cannot be called without them.
 */
#include "schedules/commands.h"

#include "app/dispatcher.h"
#include "schedules/schedule_runs.h"
#include "schedules/schedule_tasks.h"

namespace kvaro {

void add_schedule_commands(Dispatcher& commands) {
    commands.app().manage<ScheduleIndexState>();
    commands.app().manage<RunningScripts>();
    commands.async("create_schedule", create_schedule,
                   {"name", "description", "scriptContent", "cronExpression", "humanReadable"});
    commands.async("list_schedules", list_schedules);
    commands.async("toggle_schedule", toggle_schedule, {"id", "enabled"});
    commands.async("delete_schedule", delete_schedule, {"id"});
    commands.async("get_schedule_script", get_schedule_script, {"id"});
    commands.async("update_schedule_script", update_schedule_script, {"id", "scriptContent"});
    // The three commands that read run records call the schedule's id "scheduleId", where the
    // others say "id".
    commands.async("get_schedule_runs", get_schedule_runs, {"scheduleId", "limit"});
    commands.async("list_schedule_runs", list_schedule_runs, {"scheduleId", "limit"});
    commands.async("get_schedule_run", get_schedule_run, {"scheduleId", "runId"});
    commands.async("run_schedule_now", run_schedule_now, {"id"});
    commands.async("test_schedule_script", test_schedule_script, {"scriptContent"});
}

}  // namespace kvaro
