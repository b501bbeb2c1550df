#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/field.h"

// Times are UTC in whole seconds, as in 2025-03-07T14:05:09Z, so they sort as texts.

namespace kvaro {

struct Schedule {
    std::string id;
    std::string name;
    std::string description;
    std::string cron_expression;
    /// The page's wording of the timing.
    std::string human_readable;
    bool enabled = false;
    std::string created;
    /// When the last run started from the program ended; scheduled runs do not change it.
    std::optional<std::string> last_run;
    std::optional<std::string> next_run;
    /// Why its task cannot start when it is due, as the system's scheduler last said; refreshed with `enabled`.
    std::optional<std::string> why_not_running;

    bool operator==(const Schedule&) const = default;

    static constexpr std::string_view record_name = "Schedule";
    static constexpr auto fields() {
        return std::tuple{
            Field{"id", &Schedule::id},
            Field{"name", &Schedule::name},
            Field{"description", &Schedule::description},
            Field{"cronExpression", &Schedule::cron_expression},
            Field{"humanReadable", &Schedule::human_readable},
            Field{"enabled", &Schedule::enabled},
            Field{"created", &Schedule::created},
            Field{"lastRun", &Schedule::last_run},
            Field{"nextRun", &Schedule::next_run},
            Field{"whyNotRunning", &Schedule::why_not_running, Omitted},
        };
    }
};

/// One finished run of a script.
struct ScheduleRun {
    std::string id;
    /// "test" for a script that was only tried out.
    std::string schedule_id;
    std::string started_at;
    std::string ended_at;
    int32_t exit_code = 0;
    std::string standard_output;
    std::string standard_error;
    /// "success" when the exit code is 0, else "failed". A run that Quit stopped has failed, and its standard error
    /// ends with `stopped_by_quit`.
    std::string status;

    static constexpr std::string_view record_name = "ScheduleRun";
    static constexpr auto fields() {
        return std::tuple{
            Field{"id", &ScheduleRun::id},
            Field{"scheduleId", &ScheduleRun::schedule_id},
            Field{"startedAt", &ScheduleRun::started_at},
            Field{"endedAt", &ScheduleRun::ended_at},
            Field{"exitCode", &ScheduleRun::exit_code},
            Field{"stdout", &ScheduleRun::standard_output},
            Field{"stderr", &ScheduleRun::standard_error},
            Field{"status", &ScheduleRun::status},
        };
    }
};

/// A run as the history lists it: all but its output, which is read when the run is opened. The history asks for
/// these every few seconds, and ten records with output are up to 20 MiB of text to build and parse each time.
struct ScheduleRunSummary {
    std::string id;
    std::string schedule_id;
    std::string started_at;
    std::string ended_at;
    int32_t exit_code = 0;
    std::string status;
    /// Its standard error ends with `stopped_by_quit`.
    bool stopped_by_quit = false;

    static constexpr std::string_view record_name = "ScheduleRunSummary";
    static constexpr auto fields() {
        return std::tuple{
            Field{"id", &ScheduleRunSummary::id},
            Field{"scheduleId", &ScheduleRunSummary::schedule_id},
            Field{"startedAt", &ScheduleRunSummary::started_at},
            Field{"endedAt", &ScheduleRunSummary::ended_at},
            Field{"exitCode", &ScheduleRunSummary::exit_code},
            Field{"status", &ScheduleRunSummary::status},
            Field{"stoppedByQuit", &ScheduleRunSummary::stopped_by_quit},
        };
    }
};

/// The last line of a run's standard error when Kvaro's Quit stopped it.
inline constexpr std::string_view stopped_by_quit = "Stopped by Quit: Kvaro was quit while the script ran.";

/// A script that Run now or Test is running, which Quit would stop.
struct RunningScript {
    /// "test" for a test, as in ScheduleRun.
    std::string schedule_id;
    /// The schedule's; empty for a test.
    std::string name;

    bool operator==(const RunningScript&) const = default;

    static constexpr std::string_view record_name = "RunningScript";
    static constexpr auto fields() {
        return std::tuple{Field{"scheduleId", &RunningScript::schedule_id}, Field{"name", &RunningScript::name}};
    }
};

}  // namespace kvaro
