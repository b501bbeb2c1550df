#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

// Named tasks that the system starts on a timetable, whether or not Kvaro runs. When one may be due, the system starts
// the program that registered it with arguments for `parse_firing`.

namespace kvaro::platform {

struct Timetable {
    enum class Unit { Minutes, Hours, Days, Weeks, Months };

    Unit unit = Unit::Days;
    /// For minutes (1 to 1439) and hours (1 to 23).
    unsigned interval = 1;
    /// Of the week (0 is Sunday) or of the month (from 1).
    unsigned day = 0;
    /// Local time.
    unsigned hour = 0;
    unsigned minute = 0;
};

enum class TaskState { Enabled, Disabled };

/// Replaces a task of that name. `command` comes back unchanged at each firing.
Result<void> register_task(std::string_view name, std::string_view command, const Timetable& timetable);

struct Task {
    std::string name;
    std::string command;
    TaskState state = TaskState::Enabled;
    /// Why the system could not start it when it is due, or empty.
    std::string problem;
    /// As a cron expression, such as "*/7 * * * *"; empty where the user wrote it otherwise.
    std::string timing;
};

/// Why no task fires at all, such as no scheduler running, with what to do; nothing where they fire or it cannot tell.
std::optional<std::string> why_no_task_fires();

/// Every task that was registered here, in no particular order.
Result<std::vector<Task>> list_tasks();

// These fail for a task that does not exist.
Result<Task> find_task(std::string_view name);
/// Also points a task whose program is gone (Kvaro was moved or installed anew) at this one.
Result<void> set_task_state(std::string_view name, TaskState state);
/// Keeps its timing and its state; the task then starts this program.
Result<void> set_task_command(std::string_view name, std::string_view command);
Result<void> remove_task(std::string_view name);

struct Firing {
    std::string command;
    /// False when the system woke us between two firings of an interval that it cannot keep itself.
    bool is_due = true;
};

/// Nothing unless `arguments` are those of a firing.
std::optional<Firing> parse_firing(const std::vector<std::string>& arguments, std::uint64_t unix_seconds);

/// A fired task has next to no environment. This adds the usual places of the user's own programs to PATH.
/// Call it before starting threads.
void widen_search_path();

}  // namespace kvaro::platform
