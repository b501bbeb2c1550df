#pragma once

#include <string>
#include <string_view>

#include "schedules/schedule_store.h"

// Each schedule is a task of the system's scheduler, which is reached through the `schtasks` program. The task knows
// whether it is enabled; the index only keeps a copy of that.

namespace kvaro {

Result<Schedule> create_schedule(const App& app, std::string name, std::string description,
                                 std::string_view script_content, std::string cron_expression,
                                 std::string human_readable);

/// A schedule whose task cannot be found counts as disabled; one whose task cannot start says why.
Result<Schedules> list_schedules(const App& app);

Result<void> toggle_schedule(const App& app, std::string_view id, bool enabled);

/// With its task, its scripts and its history.
Result<void> delete_schedule(const App& app, std::string_view id);

/// For the start: removes the tasks and files of schedules that the index does not list, which a kill in the middle of
/// a change leaves, points the enabled tasks that could not start at this Kvaro's schtasks, and closes the schedules
/// folder to other users. An index that is missing or cannot be read is rebuilt first, so that it lacks none.
Result<void> reconcile_schedules(const App& app);

}  // namespace kvaro
