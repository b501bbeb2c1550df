#include "schedules/schedule_store.h"

#include <algorithm>

#include "base/bounded_output.h"
#include "base/log.h"
#include "base/text.h"
#include "base/time.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/paths.h"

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

/// PowerShell may have begun the file with a byte-order mark.
std::string_view json_part(std::string_view text) {
    return strip_bom(trim_start(text));
}

Result<void> write_schedules_index(const std::string& path, const Schedules& schedules) {
    TRY(platform::save_file(path, json::to_pretty_text(schedules), platform::Access::Private),
        "Failed to write schedules index: {}");
    return {};
}

/// Under the index's lock.
Result<ScheduleIndex> read_schedules_index(const App& app, const SchedulesFolder& folder) {
    const std::string path = folder.index();
    const auto text = platform::read_text(path);
    const bool is_missing = !text && text.error().code == std::errc::no_such_file_or_directory;
    if (!text && !is_missing)
        return fail("Failed to read schedules index: {}", text.error());
    auto parsed = is_missing ? Result<Schedules>(Schedules{}) : json::parse<Schedules>(json_part(*text));
    if (!is_missing && parsed)
        return ScheduleIndex{std::move(*parsed), true};
    // Where nothing was ever made there is nothing to ask the scheduler about.
    if (is_missing && !platform::exists(folder.path()))
        return ScheduleIndex{};

    // To go on without the schedules that the scheduler still runs would delete them at the next start.
    auto recovered = recover_schedules(app);
    if (!recovered && !is_missing)
        return fail("Failed to parse schedules index: {}, and it cannot be rebuilt: {}", parsed.error(),
                    recovered.error());
    if (!recovered || (is_missing && recovered->empty()))
        return ScheduleIndex{};
    if (!is_missing) {
        // The user may still want what it held.
        TRY(platform::save_file(path + ".unreadable", *text, platform::Access::Private),
            "Failed to keep the unreadable schedules index: {}");
    }
    TRY(write_schedules_index(path, *recovered));
    log_info("[Kvaro] The schedules index was {}: rebuilt it from the scheduler's {} task(s) of ours",
             is_missing ? "missing" : "unreadable", recovered->size());
    return ScheduleIndex{std::move(*recovered), true};
}

}  // namespace

Result<ScheduleRun> read_schedule_run(const std::string& path) {
    const std::string text = TRY(platform::read_text(path));
    return json::parse<ScheduleRun>(json_part(text));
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
    if (!is_valid_id(files.id) || !platform::is_same_file(files.runner_script(), std::string(runner_path)))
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

bool ScheduleIndex::lists(std::string_view id) const {
    return std::ranges::find(schedules, id, &Schedule::id) != schedules.end();
}

Result<void> with_schedules(const App& app, FunctionRef<Result<void>(const ScheduleIndex&)> work) {
    const SchedulesFolder folder = TRY(SchedulesFolder::of(app));
    const std::scoped_lock lock(app.state<ScheduleIndexState>().mutex);
    return work(TRY(read_schedules_index(app, folder)));
}

Result<std::optional<Schedule>> find_schedule(const App& app, std::string_view id) {
    std::optional<Schedule> found;
    TRY(with_schedules(app, [&](const ScheduleIndex& index) -> Result<void> {
        if (const auto entry = std::ranges::find(index.schedules, id, &Schedule::id); entry != index.schedules.end())
            found = *entry;
        return {};
    }));
    return found;
}

Result<Schedules> change_schedules(const App& app, FunctionRef<Result<void>(Schedules&)> change, Stored stored,
                                   FunctionRef<Result<void>(const Schedules&)> tasks) {
    const SchedulesFolder all = TRY(SchedulesFolder::of(app));
    const std::string folder = all.path();
    const std::string path = all.index();
    const std::scoped_lock lock(app.state<ScheduleIndexState>().mutex);
    const ScheduleIndex index = TRY(read_schedules_index(app, all));
    const Schedules& before = index.schedules;
    Schedules after = before;
    TRY(change(after));
    if (after == before) {
        TRY(tasks(after));
        return after;
    }

    TRY(platform::create_private_folder(folder), "Failed to create schedules dir: {}");
    // Writing the scratch file now is what finds a full disk before the tasks change.
    auto saver =
        TRY(platform::FileSaver::create(path, platform::Access::Private), "Failed to write schedules index: {}");
    TRY(saver.append(json::to_pretty_text(after)), "Failed to write schedules index: {}");
    if (stored == Stored::AfterTasks) {
        if (!index.exists)
            TRY(write_schedules_index(path, before));
        TRY(tasks(after));
        TRY(saver.commit(), "Failed to write schedules index: {}");
        return after;
    }
    TRY(saver.commit(), "Failed to write schedules index: {}");
    if (auto done = tasks(after); !done) {
        std::ignore = write_schedules_index(path, before);
        return fail(std::move(done.error()));
    }
    return after;
}

Result<Schedules> update_schedules_index(const App& app, FunctionRef<void(Schedules&)> change) {
    return change_schedules(
        app,
        [&](Schedules& schedules) -> Result<void> {
            change(schedules);
            return {};
        },
        Stored::AfterTasks, [](const Schedules&) -> Result<void> { return {}; });
}

Result<void> update_schedule(const App& app, std::string_view id, FunctionRef<void(Schedule&)> change) {
    TRY(update_schedules_index(app, [&](Schedules& schedules) {
        if (const auto found = std::ranges::find(schedules, id, &Schedule::id); found != schedules.end())
            change(*found);
    }));
    return {};
}

Result<void> save_schedule_run(const ScheduleFiles& files, const ScheduleRun& run) {
    // By way of a Json, which puts the keys in byte order.
    const std::string content = json::to_pretty_text(TRY(json::parse(json::to_text(run))));
    const std::string stem = join_path(files.runs_dir(), replace_all(replace_all(run.ended_at, "-", ""), ":", ""));
    if (!platform::is_directory(files.runs_dir()))
        return fail("{}", deleted_while_running);
    constexpr auto access = platform::Access::Private;
    auto created = platform::create_new_file(stem + ".json", content, access);
    for (int number = 1; !created && created.error().code == std::errc::file_exists; ++number)
        created = platform::create_new_file(fmt::format("{}-{}.json", stem, number), content, access);
    return created;
}

Result<std::vector<ScheduleRun>> get_schedule_runs(const App& app, std::string_view schedule_id, std::uint64_t limit) {
    const std::string folder = TRY(ScheduleFiles::of(app, schedule_id)).runs_dir();
    std::vector<ScheduleRun> runs;
    if (!platform::exists(folder))
        return runs;
    for (const auto& entry : TRY(platform::list_directory(folder), "Failed to read runs dir: {}")) {
        if (platform::extension(entry.name) != "json")
            continue;
        if (auto run = read_schedule_run(join_path(folder, entry.name))) {
            // Older records kept all of it.
            for (std::string* output : {&run->standard_output, &run->standard_error})
                *output = bound_output(*output, longest_output_line, kept_output_half);
            runs.push_back(std::move(*run));
        }
    }
    std::ranges::stable_sort(runs, std::greater{}, &ScheduleRun::started_at);
    runs.resize(std::min<std::uint64_t>(runs.size(), limit));
    return runs;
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
        return {};
    });
}

std::string now_rfc3339() {
    return format_utc(unix_seconds(), "%Y-%m-%dT%H:%M:%SZ");
}

}  // namespace kvaro
