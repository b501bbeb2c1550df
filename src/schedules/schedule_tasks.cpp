#include "schedules/schedule_tasks.h"

#include "base/cancellation.h"
#include "base/ids.h"
#include "base/log.h"
#include "base/text.h"
#include "embedded/lost_script.h"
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

/// Its own words, or where it left none, what became of it.
std::string what_schtasks_said(const platform::RunResult& run) {
    std::string words = to_valid_utf8(fmt::format("{} {}", trim(run.error), trim(run.output)));
    if (!trim(words).empty())
        return std::string(trim(words));
    if (!run.status.code)
        return fmt::format("schtasks was ended by signal {} before it answered", run.status.signal);
    return fmt::format("schtasks ended with exit status {} and said nothing", *run.status.code);
}

Result<void> schtasks_create(const ScheduleFiles& files, const Arguments& timing) {
    Arguments arguments{"/TR", task_command(files)};
    arguments.insert(arguments.end(), timing.begin(), timing.end());
    arguments.insert(arguments.end(), {"/F", "/RL", "LIMITED"});
    const auto run = TRY(schtasks("/Create", files.id, arguments), "schtasks /Create failed: {}");
    if (!run.status.success())
        return fail("schtasks /Create error: {}", what_schtasks_said(run));
    return {};
}

bool is_missing_task(const platform::RunResult& run) {
    return run.error.contains("does not exist");
}

/// A task that is already gone does not stand in the way.
Result<void> delete_task(std::string_view id) {
    const auto run = TRY(schtasks("/Delete", id, {"/F"}), "schtasks /Delete failed: {}");
    if (!run.status.success() && !is_missing_task(run))
        return fail("schtasks /Delete: {}", what_schtasks_said(run));
    return {};
}

/// The text of the first such element of the answer.
std::optional<std::string> xml_element(std::string_view xml, std::string_view name) {
    const auto opened = split_once(xml, fmt::format("<{}>", name));
    const auto closed = split_once(opened ? opened->second : "", fmt::format("</{}>", name));
    if (!closed)
        return std::nullopt;
    return replace_all(replace_all(replace_all(closed->first, "&lt;", "<"), "&gt;", ">"), "&amp;", "&");
}

enum class Presence { There, Gone, Unknown };

/// After a change that failed: our schtasks answers only once what a killed one left running has done.
Presence task_presence(std::string_view id) {
    const auto run = schtasks("/Query", id, {"/XML"});
    if (!run)
        return Presence::Unknown;
    if (run->status.success())
        return Presence::There;
    return is_missing_task(*run) ? Presence::Gone : Presence::Unknown;
}

struct TaskReport {
    bool enabled = false;
    std::optional<std::string> why_not_running;
    std::optional<std::string> timing;
};

/// A task that cannot be found counts as disabled. Ours also says why one cannot start, which the system's own never
/// does, and its timing as a cron expression.
TaskReport query_task(std::string_view id) {
    const auto run = schtasks("/Query", id, {"/XML"});
    if (!run || !run->status.success())
        return {};
    const std::string answer = to_valid_utf8(run->output);
    const auto enabled = xml_element(answer, "Enabled");
    return {.enabled = !enabled || to_lower(trim(*enabled)) == "true",
            .why_not_running = xml_element(answer, "CannotStart"),
            .timing = xml_element(answer, "CronTiming")};
}

Result<void> write_schedule_files(const ScheduleFiles& files, std::string_view script_content) {
    TRY(files.create_folders());
    constexpr auto access = platform::Access::Private;
    TRY(platform::save_file(files.task_script(), script_content, access), "Failed to write task script: {}");
    TRY(platform::save_file(files.runner_script(), runner_script_text(files), access),
        "Failed to write runner script: {}");
    return {};
}

/// What a task needs to run. The runner is ours to write again; a lost script is replaced by one that says so.
Result<void> restore_schedule_files(const ScheduleFiles& files) {
    TRY(write_missing_runner(files));
    if (!platform::exists(files.task_script())) {
        log_info("[Kvaro] The script of schedule {} was lost: it now says so when it runs", files.id);
        TRY(platform::save_file(files.task_script(), embedded::lost_script, platform::Access::Private),
            "Failed to write task script: {}");
    }
    return {};
}

void remove_schedule_files(const ScheduleFiles& files) {
    for (const std::string& path : {files.task_script(), files.runner_script(), files.runs_dir()})
        std::ignore = platform::remove_tree(path);
}

Result<void> change_task(std::string_view id, const Arguments& change) {
    const auto run = TRY(schtasks("/Change", id, change), "schtasks /Change failed: {}");
    if (!run.status.success())
        return fail("schtasks /Change: {}", what_schtasks_said(run));
    return {};
}

/// Our own schtasks then starts itself, wherever it now is.
Result<void> point_task_at_us(const ScheduleFiles& files) {
    return change_task(files.id, {"/TR", task_command(files)});
}

/// One row of comma-separated values, each maybe in double quotes.
std::vector<std::string> csv_row(std::string_view line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t index = 0; index < line.size(); ++index) {
        const char character = line[index];
        if (character == '"' && quoted && index + 1 < line.size() && line[index + 1] == '"')
            fields.back() += line[++index];
        else if (character == '"')
            quoted = !quoted;
        else if (character == ',' && !quoted)
            fields.emplace_back();
        else
            fields.back() += character;
    }
    return fields;
}

struct OurTask {
    std::string id;
    bool could_not_start = false;
};

/// The scheduler's tasks that run a runner of our data folder.
Result<std::vector<OurTask>> list_our_tasks(const App& app) {
    constexpr std::string_view folder = "\\KvaroSchedule\\";
    constexpr std::size_t name_column = 1;
    constexpr std::size_t status_column = 3;
    constexpr std::size_t command_column = 8;
    const std::string program = TRY(find_schtasks());
    const auto run = TRY(platform::run({program, {"/Query", "/FO", "CSV", "/V", "/NH"}}), "schtasks /Query failed: {}");
    if (!run.status.success())
        return fail("schtasks /Query: {}", to_valid_utf8(run.error));
    std::vector<OurTask> tasks;
    for (const std::string_view line : split(run.output, '\n')) {
        const auto row = csv_row(trim(line));
        if (row.size() <= command_column)
            continue;
        const auto id = strip_prefix(row[name_column], folder);
        const auto files = ScheduleFiles::of(app, id.value_or(""));
        if (id && files && row[command_column] == task_command(*files))
            tasks.push_back({.id = std::string(*id), .could_not_start = row[status_column] == "Could not start"});
    }
    return tasks;
}

/// The ids that have files in our schedules folder.
std::vector<std::string> ids_with_files(const SchedulesFolder& folder) {
    const auto names = [](const std::string& path) {
        return platform::list_directory(path).value_or(std::vector<platform::DirectoryEntry>{});
    };
    std::vector<std::string> ids;
    for (const auto& entry : names(folder.scripts_dir())) {
        for (const std::string_view suffix : {"_task.ps1", "_runner.ps1"}) {
            if (const auto id = strip_suffix(entry.name, suffix))
                ids.emplace_back(*id);
        }
    }
    for (const auto& entry : names(folder.runs_dir()))
        ids.push_back(entry.name);
    return ids;
}

/// Removes the tasks and files of ids that `index` lacks. Gives the tasks that it kept.
Result<std::vector<OurTask>> remove_unlisted(const App& app, const SchedulesFolder& folder,
                                             const ScheduleIndex& index) {
    std::vector<OurTask> kept;
    for (const auto& [id, could_not_start] : TRY(list_our_tasks(app))) {
        if (index.lists(id))
            kept.push_back({.id = id, .could_not_start = could_not_start});
        if (!index.lists(id)) {
            log_info("[Kvaro] Removing the task of schedule {}, which the index does not list", id);
            TRY(delete_task(id));
        } else if (could_not_start) {
            // Most often the program that it started was moved, or installed anew.
            log_info("[Kvaro] Pointing the task of schedule {}, which could not start, at this Kvaro", id);
            if (const auto pointed = point_task_at_us(TRY(ScheduleFiles::of(app, id))); !pointed)
                log_error("[Kvaro] ❌ The task of schedule {} still cannot start: {}", id, pointed.error());
        }
    }
    for (const std::string& id : ids_with_files(folder)) {
        if (const auto files = ScheduleFiles::of(app, id); files && !index.lists(id))
            remove_schedule_files(*files);
    }
    return kept;
}

/// Gives each listed schedule what it lacks of its files and its task, which a change cut short or a hand in the
/// folder may have taken.
void make_whole(const App& app, const ScheduleIndex& index, const std::vector<OurTask>& tasks) {
    for (const Schedule& schedule : index.schedules) {
        const auto files = ScheduleFiles::of(app, schedule.id);
        if (!files)
            continue;
        if (const auto restored = restore_schedule_files(*files); !restored)
            log_error("[Kvaro] ❌ The files of schedule {} cannot be made again: {}", schedule.id, restored.error());
        if (std::ranges::find(tasks, schedule.id, &OurTask::id) != tasks.end())
            continue;
        const auto made = [&] -> Result<void> {
            TRY(schtasks_create(*files, TRY(cron_to_schtasks_args(schedule.cron_expression))));
            if (!schedule.enabled)
                TRY(change_task(schedule.id, {"/DISABLE"}));
            return {};
        }();
        if (made)
            log_info("[Kvaro] Made the task of schedule {} again, which was lost", schedule.id);
        else
            log_error("[Kvaro] ❌ The lost task of schedule {} cannot be made again: {}", schedule.id, made.error());
    }
}

/// When the newest of its runs that is on record ended.
std::optional<std::string> last_recorded_run(const ScheduleFiles& files) {
    std::optional<std::string> last;
    for (const auto& entry :
         platform::list_directory(files.runs_dir()).value_or(std::vector<platform::DirectoryEntry>{})) {
        if (platform::extension(entry.name) != "json")
            continue;
        if (const auto run = read_schedule_run(platform::join_path(files.runs_dir(), entry.name));
            run && (!last || run->ended_at > *last))
            last = run->ended_at;
    }
    return last;
}

}  // namespace

Result<Schedules> recover_schedules(const App& app) {
    Schedules recovered;
    for (const OurTask& task : TRY(list_our_tasks(app))) {
        const ScheduleFiles files = TRY(ScheduleFiles::of(app, task.id));
        TaskReport report = query_task(task.id);
        const std::string timing = report.timing.value_or("");
        recovered.push_back({
            .id = task.id,
            .name = fmt::format("Recovered schedule {}", recovered.size() + 1),
            .description = platform::exists(files.task_script()) ? "" : "Its script was lost with the index.",
            .cron_expression = timing,
            .human_readable = timing.empty() ? "As its task says" : describe_cron(timing),
            .enabled = report.enabled,
            .created = now_rfc3339(),
            .last_run = last_recorded_run(files),
            .why_not_running = std::move(report.why_not_running),
        });
    }
    return recovered;
}

Result<Schedule> create_schedule(const App& app, std::string name, std::string description,
                                 std::string_view script_content, std::string cron_expression,
                                 std::string human_readable) {
    const Arguments timing = TRY(cron_to_schtasks_args(cron_expression));
    const ScheduleFiles files = TRY(ScheduleFiles::of(app, random_uuid()));
    Schedule schedule{
        .id = files.id,
        .name = std::move(name),
        .description = std::move(description),
        .cron_expression = std::move(cron_expression),
        .human_readable = std::move(human_readable),
        .enabled = true,
        .created = now_rfc3339(),
    };
    // The entry last: a kill before it leaves a task that the next start removes, never an entry without its task.
    // A first schedule finds the index stored empty before its task, so that the start never finds one missing.
    auto created = change_schedules(
        app,
        [&](Schedules& schedules) -> Result<void> {
            schedules.push_back(schedule);
            return {};
        },
        Stored::AfterTasks,
        [&](const Schedules&) -> Result<void> {
            TRY(write_schedule_files(files, script_content));
            return schtasks_create(files, timing);
        });
    if (!created) {
        std::ignore = delete_task(files.id);  // It would keep firing where nobody can see it.
        remove_schedule_files(files);
        return fail(std::move(created.error()));
    }
    // A new one may not run either, such as where no cron daemon does.
    schedule.why_not_running = query_task(files.id).why_not_running;
    return schedule;
}

Result<Schedules> list_schedules(const App& app) {
    return update_schedules_index(app, [](Schedules& schedules) {
        for (Schedule& schedule : schedules) {
            // A query that Quit cut short says nothing of the task.
            if (auto task = query_task(schedule.id); !stop_requested()) {
                schedule.enabled = task.enabled;
                schedule.why_not_running = std::move(task.why_not_running);
            }
        }
    });
}

Result<void> toggle_schedule(const App& app, std::string_view id, bool enabled) {
    const ScheduleFiles files = TRY(ScheduleFiles::of(app, id));
    // The index only copies the task's state, so either order is safe; after the task, a failure there changes nothing.
    TRY(change_schedules(
        app,
        [&](Schedules& schedules) -> Result<void> {
            const auto found = std::ranges::find(schedules, id, &Schedule::id);
            if (found == schedules.end())
                return fail("Schedule not found: {}", id);
            found->enabled = enabled;
            return {};
        },
        Stored::AfterTasks,
        [&](const Schedules&) -> Result<void> {
            TRY(restore_schedule_files(files));
            return change_task(id, {enabled ? "/ENABLE" : "/DISABLE"});
        }));
    return {};
}

Result<void> delete_schedule(const App& app, std::string_view id) {
    const ScheduleFiles files = TRY(ScheduleFiles::of(app, id));
    // The index first: a kill after it leaves a task that the next start removes, never an entry without its task.
    TRY(change_schedules(
        app,
        [&](Schedules& schedules) -> Result<void> {
            std::erase_if(schedules, [&](const Schedule& schedule) { return schedule.id == id; });
            return {};
        },
        Stored::BeforeTasks,
        [&](const Schedules&) -> Result<void> {
            // A schtasks that was cut short may have deleted the task all the same, or have left a crontab that does:
            // the entry comes back only for a task that is there still, or may be.
            if (auto deleted = delete_task(id); !deleted) {
                if (task_presence(id) != Presence::Gone)
                    return deleted;
                log_info("[Kvaro] The task of schedule {} is gone, though its deletion failed: {}", id,
                         deleted.error());
            }
            remove_schedule_files(files);
            return {};
        }));
    return {};
}

Result<void> reconcile_schedules(const App& app) {
    const SchedulesFolder folder = TRY(SchedulesFolder::of(app));
    TRY(with_schedules(app, [&](const ScheduleIndex& index) -> Result<void> {
        // Reading rebuilt one that was lost; if it is missing still, there was nothing to rebuild it from, and
        // what is there may be the user's yet.
        if (!index.exists) {
            if (platform::exists(folder.path()))
                log_info("[Kvaro] Schedules were left as they are: there is no index at {}", folder.index());
            return {};
        }
        make_whole(app, index, TRY(remove_unlisted(app, folder, index)));
        for (const std::string& scratch_folder : {folder.path(), folder.scripts_dir()})
            platform::sweep_scratch_files(scratch_folder);
        return {};
    }));
    TRY(platform::close_to_others(folder.path()));
    return {};
}

}  // namespace kvaro
