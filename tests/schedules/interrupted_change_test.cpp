/*
 * Breaks off or crowds schedule changes and checks that the index, the crontab and the script
 * files still name the same schedules. Driver runs the program as a separate process, so a test
 * can kill it in the middle of a change, run two side by side, or give one a full disk. The state
 * is read straight from the files, not asked of the program. After a kill the order matters: reap
 * the driver, wait for what it had started, judge the files, and only then start the next one,
 * which mends differences.
 */
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include <fmt/ranges.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include "base/text.h"
#include "platform/files.h"
#include "schedules/records.h"
#include "support/driver.h"
#include "support/fake_crontab.h"
#include "support/matchers.h"
#include "support/sandbox.h"

namespace kvaro::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using Ids = std::set<std::string>;

const std::string data_dir = ".local/share/com.orrinvale.kvaro/schedules";

// A missing index counts as no schedules, which is the state before the first one is created.
Ids index_ids() {
    const std::string index = home_path(data_dir + "/index.json");
    Ids ids;
    if (fs::exists(index)) {
        for (const Schedule& schedule : MUST(json::parse<std::vector<Schedule>>(file_content(index))))
            ids.insert(schedule.id);
    }
    return ids;
}

Ids crontab_ids() {
    constexpr std::string_view tag = "# kvaro-task KvaroSchedule=5C";
    Ids ids;
    if (fs::exists(crontab_path())) {
        const std::string table = file_content(crontab_path());
        for (const std::string_view line : split(table, '\n')) {
            // The id is all that follows the tag up to the end of the line; lines without the tag
            // are not ours and are passed over.
            if (const auto at = line.find(tag); at != std::string_view::npos)
                ids.emplace(line.substr(at + tag.size()));
        }
    }
    return ids;
}

Ids script_ids() {
    Ids ids;
    if (const std::string folder = home_path(data_dir + "/scripts"); fs::exists(folder)) {
        // A name begins with the schedule's id, the 36 characters of a UUID, so several files of
        // one schedule count once.
        for (const auto& entry : fs::directory_iterator(folder))
            ids.insert(entry.path().filename().string().substr(0, 36));
    }
    return ids;
}

// Reads three places one after another without a lock, so during a change it can be false for a
// moment. Callers poll it while a driver runs.
bool agree() {
    const Ids listed = index_ids();
    return crontab_ids() == listed && script_ids() == listed;
}

/// What a killed driver had started runs on, and may write the table after the next start has judged it: a schtasks
/// that read the table before the test emptied it puts the old one back. It may not even have begun when the kill came,
/// so it is found by descent: each orphan becomes the test's own child, as the test is their subreaper.
void await_stragglers() {
    // Reaps children until waitpid fails with ECHILD, when none are left; an interrupted call is
    // simply repeated.
    while (::waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
    }
}

TEST(InterruptedScheduleChange, AKillAtAnyMomentLeavesCrontabAndIndexInStepAfterTheNextStart) {
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    // A fixed seed repeats the choice of commands and delays from run to run as long as the lists
    // match; where a kill lands still depends on timing.
    std::mt19937 random(20260307);
    std::vector<std::string> known;
    const auto argument_of = [&](std::string_view command) -> Arguments {
        // With no schedules the id is empty, which also avoids a remainder by zero.
        const std::string id = known.empty() ? "" : known[random() % known.size()];
        if (command == "create_schedule")
            return {{"name", "n"},
                    {"description", ""},
                    {"scriptContent", "#!/bin/sh"},
                    {"cronExpression", "*/7 * * * *"},
                    {"humanReadable", ""}};
        if (command == "toggle_schedule")
            return {{"id", id}, {"enabled", random() % 2 == 0}};
        if (command == "update_schedule_script")
            return {{"id", id}, {"scriptContent", std::string(random() % 100'000, 'u')}};
        return {{"id", id}};
    };

    // A change of a few milliseconds: the kills land from before its start to after its end.
    constexpr int kills = 300;
    constexpr auto latest_kill = 40ms;
    int cut_short = 0;
    int mended_at_start = 0;
    for (int kill = 0; kill < kills; ++kill) {
        // Now and then from nothing, so that kills also land around the first schedule's creation.
        if (kill % 20 == 10) {
            // This folder holds both index and scripts. Removing the crontab along with it leaves
            // all three empty, and so in agreement.
            fs::remove_all(home_path(data_dir));
            fs::remove(crontab_path());
        }
        {
            // Gone before the wait below, which would otherwise reap it behind its back.
            Driver driver;
            // The new driver mends what the last kill left while it starts, so agreement is
            // awaited and not expected at once.
            ASSERT_TRUE(eventually([] { return agree(); }))
                << "after kill " << kill << ", index " << fmt::format("{}", index_ids()) << ", crontab "
                << fmt::format("{}", crontab_ids());
            const Ids ids = index_ids();
            known.assign(ids.begin(), ids.end());
            // Keeps the list short but seldom empty: below 2 schedules it creates, above 4 it
            // deletes, and from 2 to 4 it picks one of the four commands at random.
            const char* command = known.size() < 2 ? "create_schedule"
                                  : known.size() > 4
                                      ? "delete_schedule"
                                      : std::array{"create_schedule", "toggle_schedule", "update_schedule_script",
                                                   "delete_schedule"}[random() % 4];
            const auto request = driver.send(command, argument_of(command));
            // 40ms / 1us is 40000, so the delay lies between 0 and 39999 microseconds.
            std::this_thread::sleep_for(std::chrono::microseconds(random() % (latest_kill / 1us)));
            ::kill(driver.process_id(), SIGKILL);
            // 128 + 9 = 137, the shell's way to report an end by SIGKILL. Any other value means
            // that the driver ended by itself before the kill.
            EXPECT_EQ(driver.quit(), 128 + SIGKILL);
            cut_short += driver.take_reply(request) ? 0 : 1;
        }
        await_stragglers();
        // Our own steps never leave a task without an index, which the next start could not judge.
        EXPECT_TRUE(crontab_ids().empty() || fs::exists(home_path(data_dir + "/index.json"))) << "after kill " << kill;
        // Counted before the next driver starts, so it shows how often a kill really left a
        // difference to mend.
        mended_at_start += agree() ? 0 : 1;
    }
    Driver last;
    EXPECT_TRUE(eventually([] { return agree(); }));
    // Only reported, not checked, as both counts depend on the machine's speed. Counts near zero
    // would mean that the kills miss the changes.
    RecordProperty("CutShort", cut_short);
    RecordProperty("MendedAtStart", mended_at_start);
    std::cout << fmt::format("{} kills, {} before the reply, {} left a difference that the next start mended\n", kills,
                             cut_short, mended_at_start);
}

TEST(ConcurrentScheduleChanges, TwoProgramsThatCreateAtOnceLoseNone) {
    const Arguments schedule{{"name", "n"},
                             {"description", ""},
                             {"scriptContent", "#!/bin/sh"},
                             {"cronExpression", "*/7 * * * *"},
                             {"humanReadable", ""}};
    Driver first;
    Driver second;
    // Each driver is used by one thread only; the contention is between the two programs. If both
    // read the index and each wrote back its own version, one schedule would vanish and the total
    // would fall below 20.
    const auto create_ten = [&](Driver& driver) {
        for (int count = 0; count < 10; ++count)
            EXPECT_TRUE(driver.call("create_schedule", schedule).has_value());
    };
    std::thread beside([&] { create_ten(second); });
    create_ten(first);
    beside.join();
    EXPECT_EQ(index_ids().size(), 20U);
    EXPECT_TRUE(agree());
    // A further start judges the files again and must not remove any of the schedules as a
    // leftover.
    Driver next;
    EXPECT_EQ(index_ids().size(), 20U);
    EXPECT_TRUE(eventually([] { return agree(); }));
}

TEST(FullDisk, StopsEveryChangeBeforeItBeginsAndARunSaysItsRecordIsLost) {
    if (!can_isolate())
        GTEST_SKIP() << "A disk of our own needs a mount namespace";
    // The small disk is mounted over the home folder in the driver's own mount namespace, so
    // filling it does not touch the test's disk.
    Driver driver(Isolated{R"(mount -t tmpfs -o size=4m none "$HOME")"});
    const Arguments schedule{{"name", "n"},
                             {"description", ""},
                             {"scriptContent", "#!/bin/sh\necho ran"},
                             {"cronExpression", "0 9 * * *"},
                             {"humanReadable", ""}};
    const std::string id = MUST(json::parse(MUST(driver.call("create_schedule", schedule))))["id"].string_or("");
    // Listens before the run is asked for, so that its event cannot be missed.
    MUST(driver.call("plugin:event|listen", {{"event", "schedule_run_done"}}));

    // The test does not see the driver's mount under the usual path; /proc/<pid>/root leads into
    // the driver's view of the files.
    const std::string root = fmt::format("/proc/{}/root", driver.process_id());
    const std::string index = root + home_path(data_dir + "/index.json");
    // Takes exactly the bytes still available, so that the next write that needs a new block
    // fails.
    put_file(root + home_path("filler"), std::string(fs::space(index).available, 'f'));
    const std::string table = file_content(crontab_path());
    const std::string listed = file_content(index);

    for (const auto& [command, arguments] :
         std::initializer_list<std::pair<const char*, Arguments>>{{"create_schedule", schedule},
                                                                  {"toggle_schedule", {{"id", id}, {"enabled", false}}},
                                                                  {"delete_schedule", {{"id", id}}}}) {
        // Turning off and deleting must fail too, as they also have to write. The table and the
        // index must stay the same to the byte, which shows that no change stopped halfway.
        EXPECT_THAT(driver.call(command, arguments), FailsWith(HasSubstr("No space left on device"))) << command;
        EXPECT_EQ(file_content(crontab_path()), table) << command;
        EXPECT_EQ(file_content(index), listed) << command;
    }

    // The run itself still takes place on the full disk; only its record is lost, and the event
    // has to say so.
    MUST(driver.call("run_schedule_now", {{"id", id}}));
    EXPECT_THAT(driver.next_event("schedule_run_done"),
                HasSubstr(R"("recordError":"The run's record was not stored: No space left on device)"));
}

}  // namespace
}  // namespace kvaro::testing
