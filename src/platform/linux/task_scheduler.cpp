#include "platform/task_scheduler.h"

#include <algorithm>
#include <cstdlib>

#include <fcntl.h>

#include "base/function_ref.h"
#include "base/text.h"
#include "base/time.h"
#include "base/utils.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/linux/descriptor.h"
#include "platform/paths.h"
#include "platform/process.h"

// A task is one line of the user's crontab, which holds all that is known of it:
//
//     [#off ]TIMING 'PROGRAM' /Fire COMMAND [TICK COUNT PHASE] # kvaro-task NAME
//
// Cron starts every interval afresh each hour or day. So for one that does not divide these, the line fires at every
// tick (60 or 3600 seconds), and the task is due when the ticks since 1970, divided by COUNT, leave PHASE.

namespace kvaro::platform {
namespace {

constexpr std::string_view disabled_mark = "#off ";
constexpr std::string_view fire_switch = "/Fire";
constexpr std::string_view tag_start = " # kvaro-task ";

using Table = std::vector<std::string>;

/// A word that neither cron nor the shell takes for anything else: form encoding, with "=" for cron's special "%".
std::string encode(std::string_view text) {
    return replace_all(replace_all(replace_all(percent_encode(text), "%2F", "/"), "%20", "+"), "%", "=");
}

std::string decode(std::string_view word) {
    return percent_decode(replace_all(word, "=", "%"));
}

std::string tag_of(std::string_view name) {
    return std::string(tag_start) + encode(name);
}

Result<std::string> quote_for_cron(std::string_view path) {
    // Crons differ on what a backslash before another means.
    if (path.find_first_of("\\\n") != std::string_view::npos)
        return fail("cron cannot start a program at {}", quote_for_message(path));
    return "'" + replace_all(replace_all(path, "'", R"('"'"')"), "%", R"(\%)") + "'";
}

std::optional<std::string> unquote_for_cron(std::string_view quoted) {
    const auto inner = strip_suffix(strip_prefix(quoted, "'").value_or(""), "'");
    if (!inner)
        return std::nullopt;
    return replace_all(replace_all(*inner, R"(\%)", "%"), R"('"'"')", "'");
}

/// The parts of one of our lines, as they are written there.
struct Parts {
    /// Quoted; empty where the user wrote it otherwise.
    std::string_view program;
    std::string_view command;
    std::string_view name;
};

std::optional<Parts> parts_of(std::string_view line) {
    const std::size_t tag = line.rfind(tag_start);
    if (tag == std::string_view::npos || line.substr(tag + tag_start.size()).contains(' '))
        return std::nullopt;
    // The program's name is quoted and may hold anything; the encoded words that follow it hold no space.
    const std::size_t fire = line.rfind(fmt::format(" {} ", fire_switch), tag);
    if (fire == std::string_view::npos)
        return std::nullopt;
    const std::size_t command = fire + fire_switch.size() + 2;
    const std::string_view rest = line.substr(command, tag - command);
    const std::size_t quote = line.find('\'');
    return Parts{.program = quote < fire ? line.substr(quote, fire - quote) : std::string_view(),
                 .command = rest.substr(0, rest.find(' ')),
                 .name = line.substr(tag + tag_start.size())};
}

/// Empty unless the program that cron would start is missing.
std::string problem_of(const Parts& parts) {
    const auto program = unquote_for_cron(parts.program);
    if (!program || exists(*program))
        return "";
    return fmt::format("{} no longer exists", quote_for_message(*program));
}

/// The cron expression that the line stands for, in which an interval that is counted is written as a step again.
std::string timing_of_line(std::string_view line, const Parts& parts) {
    if (parts.program.empty())
        return "";
    std::string_view fields = trim(line.substr(0, static_cast<std::size_t>(parts.program.data() - line.data())));
    // Ours, or the user's own "#" from commenting the line out by hand.
    if (fields.starts_with(disabled_mark))
        fields.remove_prefix(disabled_mark.size());
    else if (fields.starts_with('#'))
        fields = trim(fields.substr(1));
    const std::string_view rest = line.substr(static_cast<std::size_t>(parts.command.data() - line.data()));
    const auto words = split(trim(rest.substr(parts.command.size(), rest.find(tag_start) - parts.command.size())), ' ');
    if (words.size() != 3) {
        // Every hour is written "*/1", as it is for any other interval.
        std::string plain = replace_all(fmt::format(" {} ", fields), " */1 ", " * ");
        return std::string(trim(plain));
    }
    const std::string count(words[1]);
    if (words[0] == "60" && fields == "* * * * *")
        return fmt::format("*/{} * * * *", count);
    if (const auto minute = strip_suffix(fields, " * * * *"); words[0] == "3600" && minute)
        return fmt::format("{} */{} * * *", *minute, count);
    return "";
}

Task task_of(std::string_view line, const Parts& parts) {
    return {.name = decode(parts.name),
            .command = decode(parts.command),
            .state = line.starts_with('#') ? TaskState::Disabled : TaskState::Enabled,
            .problem = problem_of(parts),
            .timing = timing_of_line(line, parts)};
}

/// Makes the line start this program, and `command` if one is given, keeping its timing and its state.
Result<void> start_this_program(std::string& line, std::string_view name, std::optional<std::string_view> command) {
    const auto parts = parts_of(line);
    if (!parts || parts->program.empty())
        return fail("The task \"{}\" was changed by hand, so that its program cannot be found.", name);
    const std::string program = TRY(quote_for_cron(TRY(executable_path())));
    const auto offset = [&](std::string_view part) { return static_cast<std::size_t>(part.data() - line.data()); };
    const std::size_t program_at = offset(parts->program);
    const std::size_t program_size = parts->program.size();
    // The command lies after the program, so replacing it first leaves the program where it was.
    if (command)
        line.replace(offset(parts->command), parts->command.size(), encode(*command));
    line.replace(program_at, program_size, program);
    return {};
}

struct Timing {
    std::string fields;
    /// " TICK COUNT PHASE", or empty.
    std::string counting;
};

std::string count_from_now(unsigned tick_seconds, unsigned count) {
    return fmt::format(" {} {} {}", tick_seconds, count, unix_seconds() / tick_seconds % count);
}

Timing timing_of(const Timetable& timetable) {
    const auto& [unit, interval, day, hour, minute] = timetable;
    switch (unit) {
    case Timetable::Unit::Minutes:
        if (interval < 60 && 60 % interval == 0)
            return {fmt::format("*/{} * * * *", interval)};
        return {"* * * * *", count_from_now(60, interval)};
    case Timetable::Unit::Hours:
        if (24 % interval == 0)
            return {fmt::format("{} */{} * * *", minute, interval)};
        return {fmt::format("{} * * * *", minute), count_from_now(3600, interval)};
    case Timetable::Unit::Weeks: return {fmt::format("{} {} * * {}", minute, hour, day)};
    case Timetable::Unit::Months: return {fmt::format("{} {} {} * *", minute, hour, day)};
    case Timetable::Unit::Days: break;
    }
    return {fmt::format("{} {} * * *", minute, hour)};
}

Result<Command> crontab_command(const std::string& argument) {
    if (!find_program("crontab"))
        return fail("cron is not installed: there is no crontab program. Install the cron package to use schedules.");
    return Command{.program = "crontab", .arguments = {argument}, .environment = {{"LC_ALL", "C"}}};
}

Result<RunResult> run_crontab(const std::string& argument) {
    return run(TRY(crontab_command(argument)));
}

Result<Table> read_table() {
    const RunResult listing = TRY(run_crontab("-l"));
    // To take any other failure for an empty table would wipe the user's own lines at the next write.
    if (!listing.status.success() && !listing.error.contains("no crontab"))
        return fail("The crontab cannot be read: {}", trim(listing.error));
    if (listing.output.empty())
        return Table{};
    const auto table = split(strip_suffix(listing.output, "\n").value_or(listing.output), '\n');
    return Table(table.begin(), table.end());
}

/// From a pipe, crontab installs as much as came before the writer died, and the user's own lines are lost with the
/// rest; from a file the table comes whole. It needs no flush to the disk: crontab reads it from the system's cache,
/// and cron keeps its own copy. Crontab holds the lock as well: killed, we would leave it to install its table after
/// a later change, which would be lost.
Result<void> install_table(const std::string& folder, const Table& table, const FileLock& lock) {
    const std::string scratch = join_path(folder, "crontab.new");
    if (auto removed = remove_file(scratch); !removed && removed.error().code != std::errc::no_such_file_or_directory)
        return fail("The crontab cannot be written: {}", removed.error());
    auto written_whole = [&] -> Result<void> {
        const Descriptor file = TRY(Descriptor::open(scratch, O_WRONLY | O_CREAT | O_EXCL, 0600));
        return file.write_all(table.empty() ? "" : join(table, "\n") + '\n');
    }();
    if (!written_whole) {
        std::ignore = remove_file(scratch);
        return fail("The crontab cannot be written: {}", written_whole.error());
    }
    auto installed = run_holding(TRY(crontab_command(scratch)), lock);
    std::ignore = remove_file(scratch);
    const RunResult written = TRY(std::move(installed));
    if (!written.status.success())
        return fail("The crontab cannot be written: {}", trim(written.error));
    return {};
}

Result<FileLock> lock_table(const std::string& folder) {
    return FileLock::acquire(join_path(folder, "crontab.lock"));
}

/// The table as the last change left it: the crontab of a change that was killed holds the lock until it has
/// installed, and a read before that would judge by the table before the change.
Result<Table> read_settled_table() {
    const FileLock lock = TRY(lock_table(TRY(kvaro_home_folder())));
    return read_table();
}

Result<void> edit_table(FunctionRef<Result<void>(Table&)> edit) {
    // Where only the user can write: crontab reads the scratch copy by its name.
    const std::string folder = TRY(kvaro_home_folder());
    const FileLock lock = TRY(lock_table(folder));

    Table table = TRY(read_table());
    TRY(edit(table));
    return install_table(folder, table, lock);
}

Result<Table::iterator> find_line(Table& table, std::string_view name) {
    const auto found = std::ranges::find_if(table, [tag = tag_of(name)](auto& line) { return line.ends_with(tag); });
    if (found == table.end())
        return fail("The task \"{}\" does not exist.", name);
    return found;
}

}  // namespace

Result<void> register_task(std::string_view name, std::string_view command, const Timetable& timetable) {
    const std::string program = TRY(quote_for_cron(TRY(executable_path())));
    const Timing timing = timing_of(timetable);
    const std::string line = fmt::format("{} {} {} {}{}{}", timing.fields, program, fire_switch, encode(command),
                                         timing.counting, tag_of(name));
    return edit_table([&](Table& table) -> Result<void> {
        if (const auto earlier = find_line(table, name))
            **earlier = line;
        else
            table.push_back(line);
        return {};
    });
}

std::optional<std::string> why_no_task_fires() {
    // crontab takes a table without a word where no daemon will read it.
    if (!find_program("pgrep"))
        return std::nullopt;
    const auto found = run({"pgrep", {"-x", "cron|crond|fcron"}});
    if (!found || found->status.code != 1)
        return std::nullopt;
    return "cron is not running, so no schedule runs on time. Start it, for example with \"sudo systemctl enable "
           "--now cron\", or install the cron package if it is missing.";
}

Result<std::vector<Task>> list_tasks() {
    std::vector<Task> tasks;
    const Table table = TRY(read_settled_table());
    for (const std::string_view line : table) {
        if (const auto parts = parts_of(line))
            tasks.push_back(task_of(line, *parts));
    }
    return tasks;
}

Result<Task> find_task(std::string_view name) {
    Table table = TRY(read_settled_table());
    const std::string& line = *TRY(find_line(table, name));
    // The user may have commented it out by hand.
    if (const auto parts = parts_of(line))
        return task_of(line, *parts);
    return Task{.name = std::string(name), .state = line.starts_with('#') ? TaskState::Disabled : TaskState::Enabled};
}

Result<void> set_task_state(std::string_view name, TaskState state) {
    return edit_table([&](Table& table) -> Result<void> {
        std::string& line = *TRY(find_line(table, name));
        line.erase(0, line.find_first_of("*0123456789@"));  // The user may have made the timing "@daily".
        if (state == TaskState::Disabled)
            line.insert(0, disabled_mark);
        if (const auto parts = parts_of(line); parts && !problem_of(*parts).empty())
            TRY(start_this_program(line, name, std::nullopt));
        return {};
    });
}

Result<void> set_task_command(std::string_view name, std::string_view command) {
    return edit_table(
        [&](Table& table) -> Result<void> { return start_this_program(*TRY(find_line(table, name)), name, command); });
}

Result<void> remove_task(std::string_view name) {
    return edit_table([&](Table& table) -> Result<void> {
        table.erase(TRY(find_line(table, name)));
        return {};
    });
}

std::optional<Firing> parse_firing(const std::vector<std::string>& arguments, std::uint64_t unix_seconds) {
    if (arguments.size() < 2 || arguments[0] != fire_switch)
        return std::nullopt;
    Firing firing{.command = decode(arguments[1])};
    if (arguments.size() == 5) {
        const auto tick = parse_integer<std::uint64_t>(arguments[2]).value_or(0);
        const auto count = parse_integer<std::uint64_t>(arguments[3]).value_or(0);
        if (tick == 0 || count == 0)
            return std::nullopt;
        firing.is_due = unix_seconds / tick % count == parse_integer<std::uint64_t>(arguments[4]);
    }
    return firing;
}

void widen_search_path() {
    const std::string path = fmt::format("{0}:/usr/local/bin:/snap/bin:{1}/.local/bin:{1}/bin:{1}/.dotnet/tools",
                                         environment_variable("PATH").value_or("/usr/bin:/bin"), home_dir());
    ::setenv("PATH", path.c_str(), 1);  // NOLINT(concurrency-mt-unsafe)
}

}  // namespace kvaro::platform
