// As much of `schtasks` as Kvaro's schedules need, for a system that has none. It is also what a due task starts.

#include <algorithm>
#include <map>

#include "base/log.h"
#include "base/text.h"
#include "base/time.h"
#include "platform/process.h"
#include "platform/task_scheduler.h"
#include "platform/termination.h"
#include "schedules/cron_expression.h"
#include "schedules/powershell.h"
#include "schedules/schedule_runs.h"

namespace kvaro {
namespace {

using platform::TaskState;
using platform::Timetable;
using Arguments = std::vector<std::string>;

/// Each switch that was given, with its value if it takes one.
using Switches = std::map<std::string, std::string>;

constexpr std::string_view usage =
    "Usage: schtasks /Create|/Query|/Change|/Delete /TN NAME [/TR COMMAND /SC KIND /MO N /D DAY /ST HH:MM] "
    "[/ENABLE|/DISABLE], or schtasks /Query /FO CSV /V [/NH]";

Result<Switches> parse_switches(const Arguments& arguments) {
    static constexpr std::array<std::string_view, 8> with_value{"/TN", "/TR", "/SC", "/MO", "/D", "/ST", "/RL", "/FO"};
    Switches switches;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string& name = arguments[index];
        if (std::ranges::count(with_value, name) == 0)
            switches[name] = "";
        else if (++index < arguments.size())
            switches[name] = arguments[index];
        else
            return fail("{} needs a value.", name);
    }
    return switches;
}

Result<unsigned> number_between(std::string_view text, unsigned least, unsigned most, std::string_view what) {
    if (const auto number = parse_integer<unsigned>(text); number >= least && number <= most)
        return *number;
    return fail("The {} must be from {} to {}, not \"{}\".", what, least, most, text);
}

Result<Timetable> parse_timetable(Switches switches) {
    switches.insert({{"/MO", "1"}, {"/ST", "00:00"}});
    const auto [hour, minute] =
        split_once(switches["/ST"], ':').value_or(std::pair<std::string_view, std::string_view>{});
    Timetable timetable;
    timetable.hour = TRY(number_between(hour, 0, 23, "hour"));
    timetable.minute = TRY(number_between(minute, 0, 59, "minute"));

    const std::string& kind = switches["/SC"];
    if (kind == "MINUTE") {
        timetable.unit = Timetable::Unit::Minutes;
        timetable.interval = TRY(number_between(switches["/MO"], 1, 1439, "interval in minutes"));
    } else if (kind == "HOURLY") {
        timetable.unit = Timetable::Unit::Hours;
        timetable.interval = TRY(number_between(switches["/MO"], 1, 23, "interval in hours"));
    } else if (kind == "WEEKLY") {
        const auto* const day = std::ranges::find(weekday_names, switches["/D"]);
        if (day == weekday_names.end())
            return fail("\"{}\" is not a day of the week.", switches["/D"]);
        timetable.unit = Timetable::Unit::Weeks;
        timetable.day = static_cast<unsigned>(day - weekday_names.begin());
    } else if (kind == "MONTHLY") {
        timetable.unit = Timetable::Unit::Months;
        timetable.day = TRY(number_between(switches["/D"], 1, 31, "day of the month"));
    } else if (kind != "DAILY") {
        return fail("\"{}\" is not a kind of schedule.", kind);
    }
    return timetable;
}

std::string xml_text(std::string_view text) {
    return replace_all(replace_all(replace_all(text, "&", "&amp;"), "<", "&lt;"), ">", "&gt;");
}

std::string csv_field(std::string_view text) {
    return '"' + replace_all(text, "\"", "\"\"") + '"';
}

std::string_view status_of(const platform::Task& task) {
    if (task.state == TaskState::Disabled)
        return "Disabled";
    return task.problem.empty() ? "Ready" : "Could not start";
}

/// In the columns that the system's own verbose listing has, of which we know the task's name, state and command.
Result<void> list_tasks(const Switches& switches) {
    if (switches.at("/FO") != "CSV" || !switches.contains("/V"))
        return fail("{}", usage);
    if (!switches.contains("/NH"))
        print_line(Console::Output, R"("HostName","TaskName","Next Run Time","Status","Logon Mode","Last Run Time",)"
                                    R"("Last Result","Author","Task To Run")");
    for (const platform::Task& task : TRY(platform::list_tasks())) {
        print_line(Console::Output,
                   fmt::format(R"("",{},"N/A",{},"Interactive/Background","N/A","0","",{})",
                               csv_field("\\" + task.name), csv_field(status_of(task)), csv_field(task.command)));
    }
    return {};
}

Result<void> serve(Switches switches) {
    if (switches.contains("/Query") && switches.contains("/FO") && !switches.contains("/TN"))
        return list_tasks(switches);
    const std::string name = switches["/TN"];
    if (name.empty())
        return fail("{}", usage);

    if (switches.contains("/Create")) {
        const Timetable timetable = TRY(parse_timetable(switches));
        TRY(parse_task_command(switches["/TR"]));
        return platform::register_task(name, switches["/TR"], timetable);
    }
    if (switches.contains("/Query")) {
        const platform::Task task = TRY(platform::find_task(name));
        // Kvaro also reads why the task cannot start, which the system's own never says, and its timing as cron
        // writes it, which a lost index is rebuilt from.
        std::string why_not = task.problem;
        if (why_not.empty() && task.state == TaskState::Enabled)
            why_not = platform::why_no_task_fires().value_or("");
        const std::string problem =
            why_not.empty() ? "" : fmt::format("<CannotStart>{}</CannotStart>", xml_text(why_not));
        const std::string timing =
            task.timing.empty() ? "" : fmt::format("<CronTiming>{}</CronTiming>", xml_text(task.timing));
        print_line(Console::Output, fmt::format("<Task><Settings><Enabled>{}</Enabled></Settings>{}{}</Task>",
                                                task.state == TaskState::Enabled, problem, timing));
        return {};
    }
    if (switches.contains("/Change") && switches.contains("/TR")) {
        TRY(parse_task_command(switches["/TR"]));
        return platform::set_task_command(name, switches["/TR"]);
    }
    if (switches.contains("/Change") && switches.contains("/ENABLE") != switches.contains("/DISABLE"))
        return platform::set_task_state(name, switches.contains("/ENABLE") ? TaskState::Enabled : TaskState::Disabled);
    if (switches.contains("/Delete"))
        return platform::remove_task(name);
    return fail("{}", usage);
}

Result<void> run(const Arguments& arguments) {
    const auto firing = platform::parse_firing(arguments, unix_seconds());
    if (!firing) {
        // Killed, we would leave crontab running on its own; told to stop, we shut it down and tidy up first.
        const platform::StopOnTermination stop;
        return serve(TRY(parse_switches(arguments)));
    }
    if (!firing->is_due)
        return {};
    platform::widen_search_path();
    return run_scheduled_task(TRY(parse_task_command(firing->command)));
}

}  // namespace
}  // namespace kvaro

int main(int argc, char** argv) {
    kvaro::platform::prepare_process();
    const auto outcome = kvaro::run({argv + 1, argv + argc});
    if (!outcome)
        kvaro::log_error("ERROR: {}", outcome.error());
    return outcome ? 0 : 1;
}
