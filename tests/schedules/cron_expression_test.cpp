/*
 * Pins two translations of cron expressions through tables: into arguments for the Windows task
 * scheduler, and into a sentence for people. The first answers what it cannot express with an
 * error text, the second with the expression itself.
 */
#include "schedules/cron_expression.h"

#include "base/text.h"
#include "support/matchers.h"

namespace kvaro::testing {
namespace {

TEST(CronExpression, BecomesArgumentsOrSaysWhyNot) {
    // Expected errors stand in the same column as expected arguments. Signs and leading zeros are
    // dropped from numbers, so "+07" gives 7, and a tab or a no-break space separates fields. An
    // interval of hours needs the minute to be exactly "0"; "00" falls through to the daily form,
    // which then rejects the hour. 4294967296 is 2 to the power of 32 and would wrap to 0 in 32
    // bits.
    const std::pair<const char*, const char*> cases[]{
        {"*/+07 * * * *", "/SC MINUTE /MO 7"},
        {"* * * * *", "/SC MINUTE /MO 1"},
        {"0 */5 * * *", "/SC HOURLY /MO 5"},
        {"5 * * * *", "/SC HOURLY /MO 1 /ST 00:05"},
        {" 5\t9\u00A0* * * ", "/SC DAILY /ST 09:05"},
        {"60 240 * * *", "/SC DAILY /ST 240:60"},
        {"30 18 * * 0", "/SC WEEKLY /D SUN /ST 18:30"},
        {"0 0 031 * *", "/SC MONTHLY /D 31 /ST 00:00"},

        {"* * * *", "Cron must have 5 fields, got: * * * *"},
        {"* 9 * * *", "Unsupported cron for Windows scheduler: * 9 * * *"},
        {"0 9 1 * 1", "Unsupported cron for Windows scheduler: 0 9 1 * 1"},
        {"0 9 31 2 *", "Unsupported cron for Windows scheduler: 0 9 31 2 *"},
        {"*/5 * * 1-12 *", "Unsupported cron for Windows scheduler: */5 * * 1-12 *"},
        {"*/ * * * *", "Invalid minute interval"},
        {"0 */-1 * * *", "Invalid hour interval"},
        {"*/5 9 * * *", "Invalid minute: */5"},
        {"00 */2 * * *", "Invalid hour: */2"},
        {"0 * * * 1", "Invalid hour: *"},
        {"0 9 * * 1-5", "Invalid weekday: 1-5"},
        {"0 9 * * 7", "Invalid weekday 0-6"},
        {"0 9 4294967296 * *", "Invalid day-of-month: 4294967296"},
    };
    for (const auto& [expression, outcome] : cases) {
        const auto arguments = cron_to_schtasks_args(expression);
        // join makes one string of the arguments, so an argument split wrongly would not show
        // here.
        EXPECT_EQ(arguments ? join(*arguments, " ") : arguments.error().text, outcome);
    }
}

TEST(CronExpression, IsWordedAsThePageWordsIt) {
    // The days cover the endings: 12 takes "th" although it ends in 2, while 23 takes "rd".
    const std::pair<std::string_view, std::string_view> cases[]{
        {"* * * * *", "Every minute"},
        {"*/15 * * * *", "Every 15 minutes"},
        {"0 */1 * * *", "Every hour"},
        {"0 */6 * * *", "Every 6 hours"},
        {"30 17 * * 5", "Every Friday at 17:30"},
        {"0 9 * * *", "Every day at 09:00"},
        {"5 8 1 * *", "On the 1st of every month at 08:05"},
        {"5 8 12 * *", "On the 12th of every month at 08:05"},
        {"5 8 23 * *", "On the 23rd of every month at 08:05"},
        {"5 * * * *", "5 * * * *"},
        {"0 9 * 1 *", "0 9 * 1 *"},
    };
    for (const auto& [expression, wording] : cases)
        EXPECT_EQ(describe_cron(expression), wording) << expression;
}

}  // namespace
}  // namespace kvaro::testing
