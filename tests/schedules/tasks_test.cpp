#include <csignal>
#include <functional>
#include <future>

#include "base/text.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/task_scheduler.h"
#include "schedules/fixture.h"
#include "schedules/powershell.h"

namespace kvaro::testing {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::Field;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::Optional;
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

TEST_F(ScheduleTasks, ALineCommentedOutByHandKeepsItsTiming) {
    const ScheduleFiles files = create("#!/bin/sh\necho fired", "0 3 * * *");
    const std::string table = file_content(crontab_path());
    for (const std::string mark : {"#", "# ", "#off "}) {
        SCOPED_TRACE(mark);
        put_file(crontab_path(), mark + table);
        std::filesystem::remove(MUST(app_data_dir()) + "/schedules/index.json");
        MUST(reconcile_schedules(app()));
        EXPECT_THAT(list_schedules(app()),
                    IsOkWith(ElementsAre(AllOf(Field(&Schedule::id, files.id), Field(&Schedule::enabled, false),
                                               Field(&Schedule::cron_expression, "0 3 * * *")))));
    }
}

TEST_F(ScheduleTasks, ATaskThatIsGoneCountsAsDisabledAndCanBeDeleted) {
    const ScheduleFiles files = create();
    put_file(crontab_path(), "");
    EXPECT_THAT(list_schedules(app()), is_listed(false));
    EXPECT_THAT(toggle_schedule(app(), files.id, true), FailsWith(StartsWith("schtasks /Change: ERROR: The task ")));
    MUST(delete_schedule(app(), files.id));
    EXPECT_THAT(list_schedules(app()), IsOkWith(IsEmpty()));
}

TEST_F(ScheduleTasks, OneWhoseProgramIsGoneSaysWhyUntilItIsPointedAtOursAgain) {
    put_file(crontab_path(), foreign_lines);
    const ScheduleFiles on = create();
    const ScheduleFiles off = create();
    const std::string table = file_content(crontab_path());
    MUST(toggle_schedule(app(), off.id, false));
    // As a Kvaro that has since been moved left them.
    put_file(crontab_path(), replace_all(file_content(crontab_path()), "/schtasks' /Fire", "/moved/schtasks' /Fire"));

    const auto says = [](const char* id, bool enabled, auto why) {
        return AllOf(Field(&Schedule::id, id), Field(&Schedule::enabled, enabled),
                     Field(&Schedule::why_not_running, why));
    };
    const auto gone = Optional(EndsWith(R"(/moved/schtasks" no longer exists)"));
    EXPECT_THAT(list_schedules(app()),
                IsOkWith(ElementsAre(says(on.id.c_str(), true, gone), says(off.id.c_str(), false, gone))));

    // At the start only an enabled one is mended; switching one on mends it too.
    MUST(reconcile_schedules(app()));
    EXPECT_THAT(list_schedules(app()),
                IsOkWith(ElementsAre(says(on.id.c_str(), true, std::nullopt), says(off.id.c_str(), false, gone))));
    MUST(toggle_schedule(app(), off.id, true));
    EXPECT_EQ(file_content(crontab_path()), table);
    EXPECT_THAT(list_schedules(app()), IsOkWith(ElementsAre(says(on.id.c_str(), true, std::nullopt),
                                                            says(off.id.c_str(), true, std::nullopt))));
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
                          "/Query|{0}|/XML|\n/Query|{0}|/XML|\n/Change|{0}|/ENABLE|\n/Delete|{0}|/F|\n",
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

TEST_F(ScheduleTasks, ThoseThatCannotBeKeptAreRefusedWithNothingLeft) {
    // A month would be passed over: the task would fire in every month.
    for (const auto* cron : {"0 0 29 2 *", "0 9 31 2 *", "*/5 * * 6 *", "0 9 * JAN 1"})
        EXPECT_THAT(try_create(cron), FailsWith(fmt::format("Unsupported cron for Windows scheduler: {}", cron)));
    EXPECT_FALSE(platform::exists(MUST(app_data_dir()) + "/schedules"));

    for (const auto* cron : {"*/0 * * * *", "*/1440 * * * *", "0 */24 * * *", "60 9 * * *", "0 24 * * *", "0 9 0 * *",
                             "0 9 32 * *", "*/4294967297 * * * *"})
        EXPECT_THAT(try_create(cron), FailsWith(StartsWith("schtasks /Create error: ERROR: The "))) << cron;
    EXPECT_FALSE(platform::exists(crontab_path()));
    EXPECT_THAT(list_schedules(app()), IsOkWith(IsEmpty()));
    const ScheduleFiles any = MUST(ScheduleFiles::of(app(), "any"));
    EXPECT_THAT(platform::list_directory(any.scripts_dir()), IsOkWith(IsEmpty()));
    EXPECT_THAT(platform::list_directory(platform::parent_path(any.runs_dir())), IsOkWith(IsEmpty()));
}

TEST_F(ScheduleTasks, ACrontabThatCannotBeReadIsNotWritten) {
    install_program("crontab", R"([ "$1" = - ] && exec cat >written; echo "Permission denied" >&2; exit 1)");
    EXPECT_THAT(try_create("* * * * *"), FailsWith(HasSubstr("The crontab cannot be read: Permission denied")));
    EXPECT_FALSE(platform::exists("written"));

    std::filesystem::remove("bin/crontab");
    set_environment("PATH", sandbox_path("bin"));
    EXPECT_THAT(try_create("* * * * *"), FailsWith(HasSubstr("cron is not installed")));
}

TEST_F(ScheduleTasks, EveryIndexThatCannotBeReadIsKeptAsideUnderANameOfItsOwnAndRebuilt) {
    const std::string index = MUST(app_data_dir()) + "/schedules/index.json";
    const ScheduleFiles files = create();
    const std::string table = file_content(crontab_path());
    const struct {
        const char* what;
        std::function<void()> spoil;
    } unreadable[] = {
        {"not JSON", [&] { put_file(index, "[{"); }},
        {"not UTF-8", [&] { put_file(index, "\xFF\xFE\x01junk"); }},
        {"the wrong shape", [&] { put_file(index, R"({"id":"x"})"); }},
        {"a folder", [&] { std::filesystem::create_directory(index); }},
        {"a dangling link", [&] { std::filesystem::create_symlink("nowhere", index); }},
    };
    for (const auto& [what, spoil] : unreadable) {
        SCOPED_TRACE(what);
        std::filesystem::remove(index);
        spoil();
        MUST(reconcile_schedules(app()));
        EXPECT_THAT(list_schedules(app()), IsOkWith(ElementsAre(Field(&Schedule::id, files.id))));
        EXPECT_EQ(file_content(crontab_path()), table);
    }
    std::vector<std::string> aside;
    for (const auto& entry : MUST(platform::list_directory(platform::parent_path(index))))
        aside.push_back(entry.name);
    EXPECT_THAT(aside,
                ::testing::IsSupersetOf({"index.json.unreadable", "index.json.unreadable-2", "index.json.unreadable-3",
                                         "index.json.unreadable-4", "index.json.unreadable-5"}));
    EXPECT_EQ(file_content(index + ".unreadable"), "[{");
    EXPECT_TRUE(std::filesystem::is_symlink(index + ".unreadable-5"));

    // Where the scheduler cannot tell what it held either, nothing changes.
    put_file(index, "[{");
    install_program("crontab", "echo 'Permission denied' >&2; exit 1");
    EXPECT_THAT(try_create("* * * * *"), FailsWith(StartsWith("Failed to parse schedules index: ")));
    EXPECT_EQ(file_content(index), "[{");
}

TEST_F(ScheduleTasks, ALostIndexWithTheSchedulerOutOfReachForAStartLosesNone) {
    const std::string index = MUST(app_data_dir()) + "/schedules/index.json";
    std::vector<std::string> ids;
    for (int count = 0; count < 3; ++count)
        ids.push_back(create().id);
    const std::string table = file_content(crontab_path());
    std::filesystem::remove(index);

    install_program("crontab", "echo 'crontab: cannot connect to the daemon' >&2; exit 1");
    const auto unreachable = FailsWith(AllOf(StartsWith("The schedules index is missing, and it cannot be rebuilt: "),
                                             HasSubstr("cannot connect to the daemon")));
    EXPECT_THAT(reconcile_schedules(app()), unreachable);
    EXPECT_THAT(list_schedules(app()), unreachable);
    EXPECT_THAT(try_create("* * * * *"), unreachable);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(index)));

    install_fake_crontab();
    MUST(reconcile_schedules(app()));
    EXPECT_EQ(file_content(crontab_path()), table);
    const Schedules listed = MUST(list_schedules(app()));
    EXPECT_THAT(listed, ::testing::UnorderedElementsAre(Field(&Schedule::id, ids[0]), Field(&Schedule::id, ids[1]),
                                                        Field(&Schedule::id, ids[2])));
    for (const std::string& id : ids)
        EXPECT_TRUE(platform::exists(MUST(ScheduleFiles::of(app(), id)).task_script())) << id;
}

TEST_F(ScheduleTasks, OneWithoutItsScriptsHasThemBackAfterAChangeOrAStart) {
    const ScheduleFiles files = create("#!/bin/sh\necho fired");
    const std::string runner = file_content(files.runner_script());
    const auto lose_both = [&] {
        std::filesystem::remove(files.task_script());
        std::filesystem::remove(files.runner_script());
    };
    const std::vector<std::pair<const char*, std::function<void()>>> mends{
        {"a switch", [&] { MUST(toggle_schedule(app(), files.id, false)); }},
        {"a start", [&] { MUST(reconcile_schedules(app())); }},
    };
    for (const auto& [what, mend] : mends) {
        SCOPED_TRACE(what);
        lose_both();
        mend();
        EXPECT_EQ(file_content(files.runner_script()), runner);
        EXPECT_THAT(file_content(files.task_script()), HasSubstr("The script of this schedule was lost."));
    }

    // A new script brings back the runner too.
    std::filesystem::remove(files.runner_script());
    MUST(update_schedule_script(app(), files.id, "#!/bin/sh\necho again"));
    EXPECT_EQ(file_content(files.runner_script()), runner);

    // So does a firing, which then runs and leaves its record.
    MUST(toggle_schedule(app(), files.id, true));
    std::filesystem::remove(files.runner_script());
    EXPECT_EQ(MUST(fire_crontab_line().wait()).code, 0);
    EXPECT_EQ(file_content(files.runner_script()), runner);
    EXPECT_THAT(history(files), ElementsAre(Field(&ScheduleRun::standard_output, "again")));
}

TEST_F(ScheduleTasks, SayWhyNoneRunsWhereNoCronDaemonDoes) {
    const ScheduleFiles files = create();
    EXPECT_THAT(list_schedules(app()), IsOkWith(ElementsAre(Field(&Schedule::why_not_running, std::nullopt))));
    install_program("pgrep", "exit 1");
    EXPECT_THAT(list_schedules(app()),
                IsOkWith(ElementsAre(Field(&Schedule::why_not_running,
                                           Optional(AllOf(StartsWith("cron is not running, so no schedule runs"),
                                                          HasSubstr("systemctl enable --now cron")))))));
    // One that is off says only that.
    MUST(toggle_schedule(app(), files.id, false));
    EXPECT_THAT(list_schedules(app()), IsOkWith(ElementsAre(Field(&Schedule::why_not_running, std::nullopt))));
    // A new one says it at once.
    EXPECT_THAT(try_create("* * * * *"),
                IsOkWith(Field(&Schedule::why_not_running, Optional(StartsWith("cron is not running")))));
}

TEST_F(ScheduleTasks, ALostIndexIsRebuiltFromTheirTasksAndFilesAndLosesNone) {
    const std::string index = MUST(app_data_dir()) + "/schedules/index.json";
    const std::array<std::string, 4> timings{"*/7 * * * *", "0 */5 * * *", "0 9 * * 1", "5 * * * *"};
    const std::array<std::string, 4> wordings{"Every 7 minutes", "Every 5 hours", "Every Monday at 09:00", "5 * * * *"};
    std::vector<ScheduleFiles> kept;
    for (const std::string& timing : timings)
        kept.push_back(create("#!/bin/sh\necho " + timing, timing));
    MUST(toggle_schedule(app(), kept[2].id, false));
    MUST(save_schedule_run(kept[0], {.ended_at = "2026-03-07T14:05:09Z"}));
    MUST(save_schedule_run(kept[0], {.ended_at = "2026-03-08T14:05:09Z"}));
    const std::string table = file_content(crontab_path());

    for (const bool is_missing : {true, false}) {
        SCOPED_TRACE(is_missing);
        if (is_missing)
            std::filesystem::remove(index);
        else
            put_file(index, "garbage");
        MUST(reconcile_schedules(app()));
        const Schedules listed = MUST(list_schedules(app()));
        ASSERT_THAT(listed, SizeIs(kept.size()));
        for (std::size_t at = 0; at < kept.size(); ++at) {
            const auto found = std::ranges::find(listed, kept[at].id, &Schedule::id);
            ASSERT_NE(found, listed.end()) << at;
            EXPECT_EQ(found->cron_expression, timings[at]);
            EXPECT_EQ(found->human_readable, wordings[at]);
            EXPECT_EQ(found->enabled, at != 2);
            EXPECT_THAT(found->name, StartsWith("Recovered schedule "));
            EXPECT_EQ(MUST(get_schedule_script(app(), found->id)), "#!/bin/sh\necho " + timings[at]);
        }
        EXPECT_EQ(std::ranges::find(listed, kept[0].id, &Schedule::id)->last_run, "2026-03-08T14:05:09Z");

        // A change and the next start keep them all.
        const ScheduleFiles added = create();
        MUST(reconcile_schedules(app()));
        EXPECT_THAT(list_schedules(app()), IsOkWith(SizeIs(kept.size() + 1)));
        EXPECT_THAT(history(kept[0]), SizeIs(2));
        MUST(delete_schedule(app(), added.id));
        EXPECT_EQ(file_content(crontab_path()), table);
    }
}

TEST_F(ScheduleTasks, ACrontabThatCannotBeWrittenLeavesTheScheduleListed) {
    const ScheduleFiles files = create();
    const std::string table = file_content(crontab_path());
    install_program("crontab", "[ \"$1\" = -l ] && exec cat '" + crontab_path() + "'; echo 'Read-only' >&2; exit 1");
    EXPECT_THAT(delete_schedule(app(), files.id), FailsWith(HasSubstr("The crontab cannot be written: Read-only")));
    EXPECT_THAT(toggle_schedule(app(), files.id, false), FailsWith(HasSubstr("The crontab cannot be written")));
    EXPECT_THAT(list_schedules(app()), is_listed(true));
    EXPECT_TRUE(platform::exists(files.task_script()));
    EXPECT_EQ(file_content(crontab_path()), table);
}

TEST_F(ScheduleTasks, OnlyThoseOfListedSchedulesAreChanged) {
    const std::string missing = "0123456789abcdef";
    EXPECT_THAT(toggle_schedule(app(), missing, false), FailsWith("Schedule not found: " + missing));
    EXPECT_THAT(update_schedule_script(app(), missing, "x"), FailsWith("Schedule not found: " + missing));
    EXPECT_FALSE(platform::exists(crontab_path()));
    EXPECT_FALSE(platform::exists(MUST(ScheduleFiles::of(app(), missing)).task_script()));
}

/// What a kill in the middle of a change can leave: the tasks and files of a schedule that the index does not list.
class LeftBehind : public ScheduleTasks {
protected:
    LeftBehind() {
        const std::string index = MUST(app_data_dir()) + "/schedules/index.json";
        const std::string listed_only = file_content(index);
        orphan = create();
        put_file(index, listed_only);
        // Another data folder's schedule, which is not ours to judge.
        const std::string line(split(file_content(crontab_path()), '\n')[1]);
        put_file(crontab_path(),
                 file_content(crontab_path()) + foreign_lines +
                     replace_all(replace_all(line, orphan.id, other_id), "/schedules/", "/other/schedules/") + "\n");
        put_file(orphan.scripts_dir() + "/.kvaro-00000000-0000-0000-0000-000000000000.tmp", "scratch");
    }

    const ScheduleFiles listed = create();
    ScheduleFiles orphan;
    const std::string other_id = "11111111-2222-3333-4444-555555555555";
};

TEST_F(LeftBehind, IsRemovedAtTheStartWithNothingElse) {
    const std::string listed_script = file_content(listed.task_script());
    MUST(reconcile_schedules(app()));
    const std::string table = file_content(crontab_path());
    EXPECT_THAT(table, HasSubstr(listed.id));
    EXPECT_THAT(table, Not(HasSubstr(orphan.id)));
    EXPECT_THAT(table, HasSubstr(other_id));
    EXPECT_THAT(table, HasSubstr(foreign_lines));
    EXPECT_EQ(file_content(listed.task_script()), listed_script);
    EXPECT_TRUE(platform::exists(listed.runs_dir()));
    std::vector<std::string> scripts;
    for (const auto& entry : MUST(platform::list_directory(orphan.scripts_dir())))
        scripts.push_back(entry.name);
    EXPECT_THAT(scripts, ::testing::UnorderedElementsAre(listed.id + "_task.ps1", listed.id + "_runner.ps1"));
    EXPECT_FALSE(platform::exists(orphan.runs_dir()));
    EXPECT_THAT(list_schedules(app()), IsOkWith(ElementsAre(Field(&Schedule::id, listed.id))));
}

TEST_F(LeftBehind, IsListedAgainWhenTheIndexIsLostButAnotherFoldersIsNot) {
    std::filesystem::remove(MUST(app_data_dir()) + "/schedules/index.json");
    const std::string table = file_content(crontab_path());
    MUST(reconcile_schedules(app()));
    EXPECT_EQ(file_content(crontab_path()), table);
    EXPECT_THAT(list_schedules(app()), IsOkWith(::testing::UnorderedElementsAre(Field(&Schedule::id, listed.id),
                                                                                Field(&Schedule::id, orphan.id))));
}

TEST_F(ScheduleTasks, AreTheUsersAlone) {
    const ScheduleFiles files = create();
    MUST(update_schedule_script(app(), files.id, "#!/bin/sh\necho updated"));
    MUST(save_schedule_run(files, {.ended_at = "2026-03-07T14:05:09Z"}));
    const std::string schedules = MUST(app_data_dir()) + "/schedules";
    const std::string record = files.runs_dir() + "/20260307T140509Z.json";
    const std::pair<std::string, unsigned> modes[]{
        {schedules, 0700},
        {files.scripts_dir(), 0700},
        {schedules + "/runs", 0700},
        {files.runs_dir(), 0700},
        {schedules + "/index.json", 0600},
        {files.task_script(), 0600},
        {files.runner_script(), 0600},
        {record, 0600},
    };
    for (const auto& [path, mode] : modes)
        EXPECT_EQ(file_mode(path), mode) << path;

    // As an older Kvaro left them.
    for (const auto& [path, mode] : modes)
        std::filesystem::permissions(path, mode == 0700 ? std::filesystem::perms(0755) : std::filesystem::perms(0644));
    MUST(reconcile_schedules(app()));
    for (const auto& [path, mode] : modes)
        EXPECT_EQ(file_mode(path), mode) << "at the start: " << path;
}

/// Puts `script` in the place of crontab, which it can reach as $REAL.
void wrap_crontab(std::string_view script) {
    const std::string real = sandbox_path("bin/crontab.real");
    if (!std::filesystem::exists(real))
        std::filesystem::copy_file(sandbox_path("bin/crontab"), real);
    install_program("crontab", fmt::format("REAL='{}'\n{}", real, script));
}

TEST_F(ScheduleTasks, TheirScratchTableLiesWhereOnlyTheUserCanWrite) {
    // Another user could rename a file of theirs over the scratch copy in an open folder, and have it installed.
    const std::string folder = home_path(".kvaro");
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms(0777));
    wrap_crontab(fmt::format(R"sh([ "$1" = -l ] || stat -c %a "$(dirname "$1")" >>'{}'
exec "$REAL" "$@")sh",
                             sandbox_path("modes")));
    create();
    EXPECT_EQ(file_content(sandbox_path("modes")), "700\n");
    EXPECT_EQ(file_mode(folder), 0700);
}

TEST_F(ScheduleTasks, AKilledSchtasksLeavesNoCrontabThatUndoesALaterChange) {
    const std::string installing = sandbox_path("installing");
    // The first of each round reads the table at once, as crontab does, and installs it a moment later.
    wrap_crontab(fmt::format(R"sh([ "$1" = -l ] || [ -e '{0}' ] && exec "$REAL" "$@"
copy=$(mktemp); cat "$1" >"$copy"; echo $$ >'{0}'; sleep 0.5; "$REAL" "$copy"; status=$?; rm -f "$copy"; exit $status)sh",
                             installing));
    const auto create_task = [&](const std::string& id) -> platform::Command {
        const ScheduleFiles files = MUST(ScheduleFiles::of(app(), id));
        put_file(files.runner_script(), "");
        return {KVARO_SCHTASKS_PATH,
                {"/Create", "/TN", "KvaroSchedule\\" + id, "/TR", task_command(files), "/SC", "DAILY", "/ST", "09:00",
                 "/F"}};
    };
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        std::filesystem::remove(installing);
        platform::Process killed = MUST(platform::Process::start(create_task(fmt::format("killed{}", round))));
        ASSERT_TRUE(eventually([&] { return platform::read_file(installing).value_or("").ends_with('\n'); }));
        ::kill(killed.id(), SIGKILL);
        MUST(killed.wait());

        const std::string later = fmt::format("later{}", round);
        const auto changed = MUST(platform::run(create_task(later)));
        EXPECT_TRUE(changed.status.success()) << changed.error;
        const std::string orphan = "/proc/" + std::string(trim(file_content(installing))) + "/stat";
        ASSERT_TRUE(eventually([&] { return !platform::exists(orphan) || file_content(orphan).contains(") Z "); }));
        EXPECT_THAT(file_content(crontab_path()), HasSubstr("KvaroSchedule=5C" + later));
    }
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
