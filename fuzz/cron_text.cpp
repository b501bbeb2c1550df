#include <algorithm>
#include <map>

#include "base/text.h"
#include "platform/task_scheduler.h"
#include "schedules/cron_expression.h"
#include "support/fuzz.h"

namespace kvaro {
namespace {

using Arguments = std::vector<std::string>;

/// The way back, for every field but the month.
std::string expression_of(const Arguments& arguments) {
    REQUIRE(arguments.size() % 2 == 0);
    std::map<std::string, std::string> switches;
    for (std::size_t index = 0; index < arguments.size(); index += 2) {
        // Nothing that was typed may pass for a switch.
        REQUIRE(arguments[index + 1].find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789:") == std::string::npos);
        switches[arguments[index]] = arguments[index + 1];
    }

    const std::string& kind = switches["/SC"];
    const auto time = split_once(switches["/ST"], ':');
    if (!time)
        return fmt::format(fmt::runtime(kind == "MINUTE" ? "*/{} * * * *" : "0 */{} * * *"), switches["/MO"]);
    const auto weekday = std::ranges::find(weekday_names, switches["/D"]) - weekday_names.begin();
    return fmt::format("{} {} {} * {}", time->second, kind == "HOURLY" ? "*" : time->first,
                       kind == "MONTHLY" ? switches["/D"] : "*", kind == "WEEKLY" ? std::to_string(weekday) : "*");
}

/// "+07" is "7", and "*/1" is "*".
std::string plain_field(std::string_view field) {
    const auto step = strip_prefix(field, "*/");
    const auto number = parse_integer<std::uint64_t>(step.value_or(field));
    if (!number)
        return std::string(field);
    return step && number == 1U ? "*" : fmt::format("{}{}", step ? "*/" : "", *number);
}

/// A schedule that is accepted runs when its expression says.
void check_as_expression(std::string_view input) {
    const auto arguments = cron_to_schtasks_args(input);
    if (!arguments)
        return;
    const std::string expression = expression_of(*arguments);
    const auto given = split_whitespace(input);
    const auto understood = split_whitespace(expression);
    for (const std::size_t field : {0, 1, 2, 4})
        REQUIRE(plain_field(given.at(field)) == plain_field(understood.at(field)));
}

/// The user can edit the crontab, and so the arguments that a task is fired with.
void check_as_firing(std::string_view input) {
    const auto words = split_whitespace(input);
    if (const auto firing = platform::parse_firing(Arguments(words.begin(), words.end()), 1'700'000'000))
        REQUIRE(is_valid_utf8(firing->command) && (firing->is_due || words.size() == 5));
}

}  // namespace

void fuzz(std::string_view input) {
    check_as_expression(input);
    check_as_firing(input);
}

}  // namespace kvaro
