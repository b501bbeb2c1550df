#include "schedules/schedule_store.h"

#include <algorithm>

#include "base/text.h"
#include "base/time.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "schedules/powershell.h"

namespace kvaro {
namespace {

using platform::join_path;
using platform::parent_path;

constexpr std::string_view runner_suffix = "_runner.ps1";

bool is_valid_id(std::string_view id) {
    for (const CodePoint character : CodePoints(id)) {
        const char32_t value = character.value;
        if (value < 0x20 || (value >= 0x7F && value <= 0x9F) || value == '\\' || value == ':')
            return false;
    }
    return platform::is_single_component(id);
}

}  // namespace

/// PowerShell may have begun the file with a byte-order mark.
std::string_view json_part(std::string_view text) {
    return strip_bom(trim_start(text));
}

Result<ScheduleFiles> ScheduleFiles::of(const App& app, std::string_view id) {
    if (!is_valid_id(id))
        return fail("Invalid schedule id: {}", id);
    std::string folder = TRY(get_app_data_dir(app));
    return ScheduleFiles{std::move(folder), std::string(id)};
}

Result<ScheduleFiles> ScheduleFiles::of_runner(std::string_view runner_path) {
    const std::string name = platform::file_name(runner_path);
    ScheduleFiles files{.data_dir = parent_path(parent_path(parent_path(runner_path))),
                        .id = std::string(strip_suffix(name, runner_suffix).value_or(""))};
    // A runner that was lost is made again by its firing, which the schedule's other files show to be ours.
    const bool is_ours = platform::is_same_file(files.runner_script(), std::string(runner_path)) ||
                         (files.runner_script() == runner_path && !platform::exists(files.runner_script()) &&
                          (platform::exists(files.task_script()) || platform::is_directory(files.runs_dir())));
    if (!is_valid_id(files.id) || !is_ours)
        return fail("There is no schedule with the runner {}", runner_path);
    return files;
}

Result<SchedulesFolder> SchedulesFolder::of(const App& app) {
    return SchedulesFolder{TRY(get_app_data_dir(app))};
}

std::string SchedulesFolder::path() const {
    return join_path(data_dir, "schedules");
}

std::string SchedulesFolder::index() const {
    return join_path(path(), "index.json");
}

std::string SchedulesFolder::scripts_dir() const {
    return join_path(path(), "scripts");
}

std::string SchedulesFolder::runs_dir() const {
    return join_path(path(), "runs");
}

std::string ScheduleFiles::task_script() const {
    return join_path(scripts_dir(), id + "_task.ps1");
}

std::string ScheduleFiles::runner_script() const {
    return join_path(scripts_dir(), id + std::string(runner_suffix));
}

std::string ScheduleFiles::runs_dir() const {
    return join_path(folder().runs_dir(), id);
}

Result<void> ScheduleFiles::create_folders() const {
    const SchedulesFolder all = folder();
    for (const std::string& folder : {all.path(), all.scripts_dir(), all.runs_dir(), runs_dir()})
        TRY(platform::create_private_folder(folder), "Failed to create schedules dir: {}");
    return {};
}
Result<std::string> get_schedule_script(const App& app, std::string_view id) {
    const ScheduleFiles files = TRY(ScheduleFiles::of(app, id));
    return TRY(platform::read_text(files.task_script()), "Failed to read script: {}");
}

Result<void> update_schedule_script(const App& app, std::string_view id, std::string_view script_content) {
    const ScheduleFiles files = TRY(ScheduleFiles::of(app, id));
    // Under the index's lock, so that the check at start-up never takes the script for one left behind.
    return with_schedules(app, [&](const ScheduleIndex& index) -> Result<void> {
        if (!index.lists(id))
            return fail("Schedule not found: {}", id);
        TRY(files.create_folders());
        TRY(platform::save_file(files.task_script(), script_content, platform::Access::Private),
            "Failed to write script: {}");
        return write_missing_runner(files);
    });
}

std::string now_rfc3339() {
    return format_utc(unix_seconds(), "%Y-%m-%dT%H:%M:%SZ");
}

}  // namespace kvaro
