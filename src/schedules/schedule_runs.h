#pragma once

#include <string_view>

#include "schedules/schedule_store.h"

namespace kvaro {

/// Returns once the run has begun. Its lines go to the page as "schedule_run_output"; "schedule_run_done" follows when
/// its record is stored.
Result<void> run_schedule_now(App& app, std::string_view id);

/// Runs the text once and stores nothing.
Result<ScheduleRun> test_schedule_script(std::string_view script_content);

/// A firing, in a process of its own. It leaves a record even of a script that cannot be started, and does nothing
/// while the last firing still runs.
Result<void> run_scheduled_task(const ScheduleFiles& files);

}  // namespace kvaro
