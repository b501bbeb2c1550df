#pragma once

#include <cstdint>
#include <optional>
#include <string>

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
    /// "success" when the exit code is 0, else "failed".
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

}  // namespace kvaro
