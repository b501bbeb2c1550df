#pragma once

#include <string>
#include <string_view>

#include "platform/process.h"
#include "schedules/schedule_store.h"

// A script is PowerShell unless its first line begins with "#!". That is judged at each run, so an edit may change it.

namespace kvaro {

/// What runs the script in this file, in the home folder.
platform::Command script_command(const std::string& path);

/// Whether `script_command` gave PowerShell, and PowerShell is installed.
bool runs_in_powershell(const platform::Command& script);

/// The PowerShell text that runs a schedule's script and stores the record of that run.
std::string runner_script_text(const ScheduleFiles& files);
platform::Command runner_command(const ScheduleFiles& files);
/// Writes the runner where it is missing; its folders must exist.
Result<void> write_missing_runner(const ScheduleFiles& files);

/// `runner_command` as a scheduled task holds it, and the way back.
std::string task_command(const ScheduleFiles& files);
Result<ScheduleFiles> parse_task_command(std::string_view command);

}  // namespace kvaro
