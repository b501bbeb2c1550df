/*
 * Turns a five-field cron expression into arguments for `schtasks`, or into a phrase for people.
 * Both ways tell the timings apart in the same order: steps of minutes or hours first, then fixed
 * times. The phrase is made only if the conversion succeeds, so a new timing has to be added to
 * both.
 */
#include "schedules/cron_expression.h"

#include <cstdint>
#include <tuple>

#include "base/text.h"

namespace kvaro {
namespace {

using Arguments = std::vector<std::string>;

Result<std::uint32_t> read_number(std::string_view field, std::string_view what) {
    if (const auto number = parse_integer<std::uint32_t>(field))
        return *number;
    return fail("Invalid {}: {}", what, field);
}

// `kind` goes to `/SC`, while `unit` only words the failure.
Result<Arguments> interval_arguments(const char* kind, std::string_view step, std::string_view unit) {
    if (const auto interval = parse_integer<std::uint64_t>(step))
        return Arguments{"/SC", kind, "/MO", std::to_string(*interval)};
    return fail("Invalid {} interval", unit);
}

// Takes the fields in cron's order but puts the hour first: "5" and "9" give "09:05". Ranges are
// not checked, so minute "75" passes.
Result<std::string> start_time(std::string_view minute_field, std::string_view hour_field) {
    const auto minute = TRY(read_number(minute_field, "minute"));
    const auto hour = TRY(read_number(hour_field, "hour"));
    return fmt::format("{:02}:{:02}", hour, minute);
}

Result<Arguments> every_day_arguments(std::string_view minute, std::string_view hour) {
    if (hour == "*" && (minute == "*" || minute.starts_with("*/")))
        return interval_arguments("MINUTE", minute == "*" ? "1" : minute.substr(2), "minute");
    if (minute == "0" && hour.starts_with("*/"))
        return interval_arguments("HOURLY", hour.substr(2), "hour");

    // An hourly task needs a start time too, so "15 * * * *" starts at 00:15 and repeats each hour
    // from there.
    const std::string time = TRY(start_time(minute, hour == "*" ? "0" : hour));
    return hour == "*" ? Arguments{"/SC", "HOURLY", "/MO", "1", "/ST", time} : Arguments{"/SC", "DAILY", "/ST", time};
}

}  // namespace

Result<Arguments> cron_to_schtasks_args(std::string_view expression) {
    const auto fields = split_whitespace(expression);
    if (fields.size() != 5)
        return fail("Cron must have 5 fields, got: {}", expression);
    const auto [minute, hour, day, month, weekday] = std::tie(fields[0], fields[1], fields[2], fields[3], fields[4]);

    // No timing that is passed on can hold a month, so one would fire in every month.
    const bool is_every_day = day == "*" && weekday == "*";
    // With both a day and a weekday set, the monthly branch below would drop the weekday
    // unnoticed.
    if (month != "*" || (day != "*" && weekday != "*") || (is_every_day && minute == "*" && hour != "*"))
        return fail("Unsupported cron for Windows scheduler: {}", expression);
    if (is_every_day)
        return every_day_arguments(minute, hour);

    const std::string time = TRY(start_time(minute, hour));
    if (day != "*") {
        const auto number = TRY(read_number(day, "day-of-month"));
        return Arguments{"/SC", "MONTHLY", "/D", std::to_string(number), "/ST", time};
    }
    const auto number = TRY(read_number(weekday, "weekday"));
    // Must come before the lookup, which does not check its index. A 7 for Sunday is refused as
    // well.
    if (number >= weekday_names.size())
        return fail("Invalid weekday 0-6");
    return Arguments{"/SC", "WEEKLY", "/D", std::string(weekday_names[number]), "/ST", time};
}

std::string describe_cron(std::string_view expression) {
    static constexpr std::array<std::string_view, 7> days{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                          "Thursday", "Friday", "Saturday"};
    const auto fields = split_whitespace(expression);
    // Past this check the time, day and weekday are known to be numbers, and the weekday to be at
    // most 6, so `days.at` cannot throw.
    if (fields.size() != 5 || !cron_to_schtasks_args(expression))
        return std::string(expression);
    const auto [minute, hour, day, month, weekday] = std::tie(fields[0], fields[1], fields[2], fields[3], fields[4]);
    const auto every = [](std::string_view step, std::string_view unit) {
        const auto count = parse_integer<unsigned>(step).value_or(1);
        return count == 1 ? fmt::format("Every {}", unit) : fmt::format("Every {} {}s", count, unit);
    };
    if (day == "*" && weekday == "*" && hour == "*" && (minute == "*" || minute.starts_with("*/")))
        return every(minute == "*" ? "1" : minute.substr(2), "minute");
    if (day == "*" && weekday == "*" && minute == "0" && hour.starts_with("*/"))
        return every(hour.substr(2), "hour");
    // Only an hourly timing such as "15 * * * *" still has a star here. Further on it would be
    // read as hour 0 and worded as "Every day at 00:15".
    if (hour == "*")
        return std::string(expression);
    const std::string time = fmt::format("{:02}:{:02}", parse_integer<unsigned>(hour).value_or(0),
                                         parse_integer<unsigned>(minute).value_or(0));
    if (day != "*") {
        const unsigned number = parse_integer<unsigned>(day).value_or(0);
        // Without this, 11, 12 and 13 would go by their last digit: 12 gives "12th", but 22 gives
        // "22nd".
        const bool is_teen = number > 10 && number < 20;
        const std::array<std::string_view, 4> endings{"th", "st", "nd", "rd"};
        const std::string_view ending = !is_teen && number % 10 < 4 && number % 10 > 0 ? endings[number % 10] : "th";
        return fmt::format("On the {}{} of every month at {}", number, ending, time);
    }
    if (weekday != "*")
        return fmt::format("Every {} at {}", days.at(parse_integer<unsigned>(weekday).value_or(0)), time);
    return fmt::format("Every day at {}", time);
}

}  // namespace kvaro
