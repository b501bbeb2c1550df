#include <algorithm>

#include "base/log.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "schedules/schedule_store.h"

namespace kvaro {
namespace {

/// While it lives, no other thread and no other process that takes it reads or changes the index: a change made
/// between another's read and its write would be lost.
class IndexLock {
public:
    static Result<IndexLock> take(const App& app, const SchedulesFolder& folder) {
        std::unique_lock turn(app.state<ScheduleIndexState>().mutex);
        // Beside the schedules folder, whose being there says that schedules were made.
        TRY(platform::create_directories(folder.data_dir), "Failed to lock the schedules index: {}");
        auto file = TRY(platform::FileLock::acquire(folder.path() + ".lock"), "Failed to lock the schedules index: {}");
        return IndexLock(std::move(turn), std::move(file));
    }

private:
    IndexLock(std::unique_lock<std::mutex> turn, platform::FileLock file)
        : turn_(std::move(turn)), file_(std::move(file)) {}

    std::unique_lock<std::mutex> turn_;
    platform::FileLock file_;
};

Result<void> write_schedules_index(const std::string& path, const Schedules& schedules) {
    TRY(platform::save_file(path, json::to_pretty_text(schedules), platform::Access::Private),
        "Failed to write schedules index: {}");
    return {};
}

/// Moves an index that cannot be read out of the way under a name that nothing has yet, so that what each such index
/// held stays for the user to look at.
Result<std::string> keep_aside(const std::string& path) {
    for (int number = 1;; ++number) {
        std::string aside = number == 1 ? path + ".unreadable" : fmt::format("{}.unreadable-{}", path, number);
        const auto taken = platform::link_info(aside);
        if (taken)
            continue;
        if (taken.error().code != std::errc::no_such_file_or_directory)
            return fail("Failed to keep the unreadable schedules index: {}", taken.error());
        TRY(platform::rename_path(path, aside), "Failed to keep the unreadable schedules index: {}");
        return aside;
    }
}

/// Under the index's lock.
Result<ScheduleIndex> read_schedules_index(const App& app, const SchedulesFolder& folder) {
    const std::string path = folder.index();
    // A link that leads nowhere is an index that cannot be read, not one that is missing.
    const auto found = platform::link_info(path);
    const bool is_missing = !found && found.error().code == std::errc::no_such_file_or_directory;
    std::string why_unreadable;
    if (!is_missing) {
        const auto text = platform::read_text(path);
        auto parsed =
            text ? json::parse<Schedules>(json_part(*text)) : Result<Schedules>(std::unexpected(text.error()));
        if (parsed)
            return ScheduleIndex{std::move(*parsed), true};
        why_unreadable = text ? fmt::format("Failed to parse schedules index: {}", parsed.error())
                              : fmt::format("Failed to read schedules index: {}", text.error());
    } else if (!platform::exists(folder.path())) {
        // Where nothing was ever made there is nothing to ask the scheduler about.
        return ScheduleIndex{};
    }

    // To go on without the schedules that the scheduler still runs would delete them at the next start, and so would
    // an index stored from a scheduler that did not answer.
    auto recovered = recover_schedules(app);
    if (!recovered && is_missing)
        return fail("The schedules index is missing, and it cannot be rebuilt: {}", recovered.error());
    if (!recovered)
        return fail("{}, and it cannot be rebuilt: {}", why_unreadable, recovered.error());
    if (is_missing && recovered->empty())
        return ScheduleIndex{};
    if (!is_missing)
        log_info("[Kvaro] {}: kept it as {}", why_unreadable, TRY(keep_aside(path)));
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
    const IndexLock lock = TRY(IndexLock::take(app, folder));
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
    const IndexLock lock = TRY(IndexLock::take(app, all));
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
