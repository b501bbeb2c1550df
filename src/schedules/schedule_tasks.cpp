#include "schedules/schedule_tasks.h"

#include "base/cancellation.h"
#include "base/ids.h"
#include "base/text.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "schedules/cron_expression.h"
#include "schedules/powershell.h"

namespace kvaro {
namespace {

using Arguments = std::vector<std::string>;

/// The system's own if it has one, else the one that is installed with us.
Result<std::string> find_schtasks() {
    if (auto on_path = platform::find_program("schtasks"))
        return std::move(*on_path);
    return platform::join_path(platform::parent_path(TRY(platform::executable_path())), "schtasks");
}

Result<platform::RunResult> schtasks(const char* operation, std::string_view id, const Arguments& rest) {
    Arguments arguments{operation, "/TN", fmt::format("KvaroSchedule\\{}", id)};
    arguments.insert(arguments.end(), rest.begin(), rest.end());
    const std::string program = TRY(find_schtasks());
    return platform::run({program, std::move(arguments)});
}

Result<void> schtasks_create(const ScheduleFiles& files, const Arguments& timing) {
    Arguments arguments{"/TR", task_command(files)};
    arguments.insert(arguments.end(), timing.begin(), timing.end());
    arguments.insert(arguments.end(), {"/F", "/RL", "LIMITED"});
    const auto run = TRY(schtasks("/Create", files.id, arguments), "schtasks /Create failed: {}");
    if (!run.status.success())
        return fail("schtasks /Create error: {} {}", to_valid_utf8(run.error), to_valid_utf8(run.output));
    return {};
}

/// A task that is already gone must not stand in the way.
void delete_task(std::string_view id) {
    std::ignore = schtasks("/Delete", id, {"/F"});
}

bool query_task_enabled(std::string_view id) {
    const auto run = schtasks("/Query", id, {"/XML"});
    if (!run || !run->status.success())
        return false;
    const auto opened = split_once(run->output, "<Enabled>");
    const auto closed = split_once(opened ? opened->second : "", "</Enabled>");
    return !closed || to_lower(trim(closed->first)) == "true";
}

Result<void> write_schedule_files(const ScheduleFiles& files, std::string_view script_content) {
    TRY(platform::create_directories(files.scripts_dir()), "Failed to create scripts dir: {}");
    TRY(platform::create_directories(files.runs_dir()), "Failed to create runs dir: {}");
    TRY(platform::save_file(files.task_script(), script_content), "Failed to write task script: {}");
    TRY(platform::save_file(files.runner_script(), runner_script_text(files)), "Failed to write runner script: {}");
    return {};
}

void remove_schedule_files(const ScheduleFiles& files) {
    for (const std::string& path : {files.task_script(), files.runner_script(), files.runs_dir()})
        std::ignore = platform::remove_tree(path);
}

}  // namespace

Result<Schedule> create_schedule(const App& app, std::string name, std::string description,
                                 std::string_view script_content, std::string cron_expression,
                                 std::string human_readable) {
    const Arguments timing = TRY(cron_to_schtasks_args(cron_expression));
    const ScheduleFiles files = TRY(ScheduleFiles::of(app, random_uuid()));
    TRY(write_schedule_files(files, script_content));
    TRY(schtasks_create(files, timing));

    Schedule schedule{
        .id = files.id,
        .name = std::move(name),
        .description = std::move(description),
        .cron_expression = std::move(cron_expression),
        .human_readable = std::move(human_readable),
        .enabled = true,
        .created = now_rfc3339(),
    };
    if (auto listed = update_schedules_index(app, [&](Schedules& schedules) { schedules.push_back(schedule); });
        !listed) {
        delete_task(files.id);  // It would keep firing where nobody can see it.
        remove_schedule_files(files);
        return fail(std::move(listed.error()));
    }
    return schedule;
}

Result<Schedules> list_schedules(const App& app) {
    return update_schedules_index(app, [](Schedules& schedules) {
        for (Schedule& schedule : schedules) {
            // A query that Quit cut short says nothing of the task.
            if (const bool enabled = query_task_enabled(schedule.id); !stop_requested())
                schedule.enabled = enabled;
        }
    });
}

Result<void> toggle_schedule(const App& app, std::string_view id, bool enabled) {
    TRY(ScheduleFiles::of(app, id));
    const auto run = TRY(schtasks("/Change", id, {enabled ? "/ENABLE" : "/DISABLE"}), "schtasks /Change failed: {}");
    if (!run.status.success())
        return fail("schtasks /Change: {}", to_valid_utf8(run.error));
    return update_schedule(app, id, [&](Schedule& schedule) { schedule.enabled = enabled; });
}

Result<void> delete_schedule(const App& app, std::string_view id) {
    const ScheduleFiles files = TRY(ScheduleFiles::of(app, id));
    delete_task(id);
    remove_schedule_files(files);
    TRY(update_schedules_index(app, [&](Schedules& schedules) {
        std::erase_if(schedules, [&](const Schedule& schedule) { return schedule.id == id; });
    }));
    return {};
}

}  // namespace kvaro
