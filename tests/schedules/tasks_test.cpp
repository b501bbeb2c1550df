#include <future>

#include "base/text.h"
#include "platform/files.h"
#include "platform/task_scheduler.h"
#include "schedules/fixture.h"

namespace kvaro::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using ::testing::StartsWith;

using ScheduleTasks = SchedulesTest;

constexpr auto foreign_lines = "MAILTO=\"\"\r\n\n# caf\xE9  \n5 4 * * * echo 100\\% # kvaro-task\n";

auto is_listed(bool enabled) {
    return IsOkWith(ElementsAre(Field(&Schedule::enabled, enabled)));
}

TEST_F(ScheduleTasks, LiveAndGoAmongTheUsersOwnLines) {
    put_file(crontab_path(), foreign_lines);
    const ScheduleFiles files = create();
    const std::string table = file_content(crontab_path());
    EXPECT_THAT(table, StartsWith(std::string(foreign_lines) + "*/1 * * * * '"));
    EXPECT_THAT(list_schedules(app()), is_listed(true));

    MUST(toggle_schedule(app(), files.id, false));
    MUST(toggle_schedule(app(), files.id, false));
    EXPECT_THAT(file_content(crontab_path()), StartsWith(std::string(foreign_lines) + "#off */1 "));
    EXPECT_THAT(list_schedules(app()), is_listed(false));
    MUST(toggle_schedule(app(), files.id, true));
    EXPECT_EQ(file_content(crontab_path()), table);

    MUST(delete_schedule(app(), files.id));
    EXPECT_EQ(file_content(crontab_path()), foreign_lines);
    EXPECT_THAT(list_schedules(app()), IsOkWith(IsEmpty()));
    EXPECT_THAT(platform::list_directory(files.scripts_dir()), IsOkWith(IsEmpty()));
    EXPECT_FALSE(platform::exists(files.runs_dir()));
}

TEST_F(ScheduleTasks, ALineThatTheUserEditedCanStillBeSwitchedOn) {
    const ScheduleFiles files = create();
    const std::string edited = replace_all(file_content(crontab_path()), "*/1 * * * *", "@daily");
    put_file(crontab_path(), "# " + edited);
    EXPECT_THAT(list_schedules(app()), is_listed(false));
    MUST(toggle_schedule(app(), files.id, true));
    EXPECT_EQ(file_content(crontab_path()), edited);
}

TEST_F(ScheduleTasks, ATaskThatIsGoneCountsAsDisabledAndCanBeDeleted) {
    const ScheduleFiles files = create();
    put_file(crontab_path(), "");
    EXPECT_THAT(list_schedules(app()), is_listed(false));
    EXPECT_THAT(toggle_schedule(app(), files.id, true), FailsWith(StartsWith("schtasks /Change: ERROR: The task ")));
    MUST(delete_schedule(app(), files.id));
    EXPECT_THAT(list_schedules(app()), IsOkWith(IsEmpty()));
}

TEST_F(ScheduleTasks, AnotherSchtasksGetsTheUsualArguments) {
    std::filesystem::remove("bin/schtasks");
    install_program("schtasks", R"(printf '%s|' "$@" >>calls; echo >>calls; echo "<Enabled> FALSE </Enabled>")");
    const ScheduleFiles files = create("Get-Date", "5 9 * * 1");
    EXPECT_THAT(list_schedules(app()), is_listed(false));
    MUST(toggle_schedule(app(), files.id, true));
    const std::string runner = file_content(files.runner_script());
    MUST(delete_schedule(app(), files.id));

    EXPECT_EQ(file_content("calls"),
              fmt::format("/Create|{0}|/TR|pwsh -NoProfile -ExecutionPolicy Bypass -File \"{1}\"|"
                          "/SC|WEEKLY|/D|MON|/ST|09:05|/F|/RL|LIMITED|\n"
                          "/Query|{0}|/XML|\n/Change|{0}|/ENABLE|\n/Delete|{0}|/F|\n",
                          "/TN|KvaroSchedule\\" + files.id, files.runner_script()));
    EXPECT_THAT(runner, HasSubstr(R"(/Zoë’’s "100%" $HOME ''n #/a\%b/)"));
    EXPECT_THAT(runner, HasSubstr("\n$ScheduleId = '" + files.id + "'\n"));
}

TEST_F(ScheduleTasks, KeepTheirTiming) {
    const struct {
        const char *cron, *fields;
        /// Seconds between the times that cron starts it, and how many of those make one interval.
        unsigned tick = 60, ticks = 1;
    } cases[]{
        {"*/15 * * * *", "*/15 * * * *"},
        {"*/7 * * * *", "* * * * *", 60, 7},
        {"*/90 * * * *", "* * * * *", 60, 90},
        {"0 */6 * * *", "0 */6 * * *"},
        {"0 */5 * * *", "0 * * * *", 3600, 5},
        {"20 * * * *", "20 */1 * * *"},
        {"5 9 * * *", "5 9 * * *"},
        {"5 9 * * 6", "5 9 * * 6"},
        {"59 23 31 * *", "59 23 31 * *"},
    };
    for (const auto& [cron, fields, tick, ticks] : cases) {
        SCOPED_TRACE(cron);
        put_file(crontab_path(), "");
        create("", cron);
        const std::string line = file_content(crontab_path());
        EXPECT_THAT(line, StartsWith(std::string(fields) + " '"));

        const std::size_t start = line.find("/Fire ");
        const auto words = split(std::string_view(line).substr(start, line.find(" # kvaro-task") - start), ' ');
        std::vector<unsigned> due;
        for (unsigned step = 0; step < 3 * ticks; ++step) {
            if (platform::parse_firing({words.begin(), words.end()}, 1'800'000'007 + step * tick).value().is_due)
                due.push_back(step);
        }
        ASSERT_THAT(due, SizeIs(3));
        EXPECT_THAT(due, ElementsAre(due[0], due[0] + ticks, due[0] + 2 * ticks));
    }
}

TEST_F(ScheduleTasks, ValuesOutOfRangeAreRefused) {
    for (const auto* cron : {"*/0 * * * *", "*/1440 * * * *", "0 */24 * * *", "60 9 * * *", "0 24 * * *", "0 9 0 * *",
                             "0 9 32 * *", "*/4294967297 * * * *"})
        EXPECT_THAT(try_create(cron), FailsWith(StartsWith("schtasks /Create error: ERROR: The "))) << cron;
    EXPECT_FALSE(platform::exists(crontab_path()));
    EXPECT_THAT(list_schedules(app()), IsOkWith(IsEmpty()));
}

TEST_F(ScheduleTasks, ACrontabThatCannotBeReadIsNotWritten) {
    install_program("crontab", R"([ "$1" = - ] && exec cat >written; echo "Permission denied" >&2; exit 1)");
    EXPECT_THAT(try_create("* * * * *"), FailsWith(HasSubstr("The crontab cannot be read: Permission denied")));
    EXPECT_FALSE(platform::exists("written"));

    std::filesystem::remove("bin/crontab");
    set_environment("PATH", sandbox_path("bin"));
    EXPECT_THAT(try_create("* * * * *"), FailsWith(HasSubstr("cron is not installed")));
}

TEST_F(ScheduleTasks, OneThatCannotBeListedLeavesNoTask) {
    const std::string index = put_file(MUST(app_data_dir()) + "/schedules/index.json", "[{");
    EXPECT_THAT(try_create("* * * * *"), FailsWith(StartsWith("Failed to parse schedules index: ")));
    EXPECT_EQ(file_content(crontab_path()), "");
    EXPECT_EQ(file_content(index), "[{");
}

TEST_F(ScheduleTasks, ChangesThatOverlapLoseNothing) {
    const Json::Object arguments{{"name", "n"},
                                 {"description", ""},
                                 {"scriptContent", ""},
                                 {"cronExpression", "0 9 * * *"},
                                 {"humanReadable", ""}};
    std::vector<std::future<Reply>> replies;
    for (int count = 0; count < 8; ++count) {
        replies.push_back(kvaro_->send("create_schedule", arguments));
        replies.push_back(kvaro_->send("list_schedules", {}));
    }
    for (auto& reply : replies)
        EXPECT_THAT(reply.get(), IsOk());
    EXPECT_THAT(MUST(list_schedules(app())),
                ::testing::AllOf(SizeIs(8), ::testing::Each(Field(&Schedule::enabled, true))));
}

TEST_F(ScheduleTasks, AnIdCannotLeaveItsFolder) {
    const std::string kept = create().runs_dir();
    for (const std::string id : {"", ".", "..", "../runs", "a\\b", "c:", "a\nb", "\u0085"}) {
        const Json::Object arguments{
            {"id", id}, {"scheduleId", id}, {"limit", 1}, {"enabled", true}, {"scriptContent", ""}};
        for (const auto* command : {"toggle_schedule", "delete_schedule", "get_schedule_script",
                                    "update_schedule_script", "get_schedule_runs", "run_schedule_now"})
            EXPECT_THAT(kvaro_->call(command, arguments), FailsWith("Invalid schedule id: " + id)) << command;
    }
    EXPECT_TRUE(platform::exists(kept));
}

}  // namespace
}  // namespace kvaro::testing
