#include <algorithm>

#include "base/log.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "schedules/schedule_store.h"

namespace kvaro {
namespace {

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

}  // namespace kvaro
