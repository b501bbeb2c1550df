/*
 * Puts more than a gigabyte of output through a run now, a test and a firing, then reads a stored
 * record of 512 MiB, and holds the peak memory to within 24 MiB of its value at rest. In the first
 * test the scripts print VmHWM of their parent process, so the figure comes back in the stderr of
 * the run itself; the second reads the driver's status from outside. VmHWM is a high-water mark,
 * so a baseline has to be taken before the large output.
 */
#include <fstream>
#include <set>

#include <gmock/gmock.h>

#include "schedules/fixture.h"
#include "support/build.h"
#include "support/driver.h"

namespace kvaro::testing {
namespace {

/// The script's last line to standard error: the peak memory of the process that runs it, Kvaro or a firing.
constexpr std::string_view says_peak = "\ngrep VmHWM /proc/$PPID/status >&2";

/// One line of 1 GB, then 100 MB of short lines.
constexpr std::string_view endless =
    "#!/bin/sh\nhead -c 1000000000 /dev/zero | tr '\\0' x\necho\n"
    "yes 0123456789012345678901234567890123456789 | head -c 100000000";

// The figure follows "VmHWM:" in kB, and stoul skips the blanks before it. The shift by 10 gives
// whole MiB, so 20480 kB becomes 20.
std::size_t peak_mib(const Json& run) {
    const std::string error = run["stderr"].string_or("");
    return std::stoul(error.substr(error.rfind("VmHWM:") + 6)) >> 10;
}

TEST(OutputWithoutEnd, TakesLittleMemoryInRunNowTestAndAFiring) {
    if (is_sanitized) {
        GTEST_SKIP() << "The sanitizers keep memory of their own for each byte, and a gigabyte through them outlasts "
                        "the test";
    }
    Driver driver;
    const std::string quiet = fmt::format("#!/bin/sh{}", says_peak);
    const std::string loud = fmt::format("{}{}", endless, says_peak);
    const Json created = MUST(json::parse(MUST(driver.call("create_schedule", {{"name", "n"},
                                                                               {"description", ""},
                                                                               {"scriptContent", quiet},
                                                                               {"cronExpression", "0 9 * * *"},
                                                                               {"humanReadable", ""}}))));
    const Json& id = created["id"];
    // Listening starts before the first run, because run_now blocks until this event comes.
    MUST(driver.call("plugin:event|listen", {{"event", "schedule_run_done"}}));
    // Two runs may start in the same second, so the order of the history does not tell them apart.
    std::set<std::string> seen;
    // Gives the first record whose id is not yet in `seen`, so it has to be called once after each
    // stored run. Four runs are stored here, which the limit of 9 covers.
    const auto last_run = [&] {
        const Json runs = MUST(json::parse(MUST(driver.call("get_schedule_runs", {{"scheduleId", id}, {"limit", 9}}))));
        for (const Json& run : *runs.as_array()) {
            if (seen.insert(run["id"].string_or("")).second)
                return run;
        }
        ADD_FAILURE() << "no new run";
        return Json();
    };
    const auto run_now = [&] {
        MUST(driver.call("run_schedule_now", {{"id", id}}));
        driver.next_event("schedule_run_done");
        return last_run();
    };
    const auto set_script = [&](const std::string& script) {
        MUST(driver.call("update_schedule_script", {{"id", id}, {"scriptContent", script}}));
    };

    // The quiet run comes first: the mark of a process that lives on keeps its highest value, so a
    // loud run before this one would raise the baseline and make the comparison below meaningless.
    const std::size_t at_rest = peak_mib(run_now());
    const Json tested = MUST(json::parse(MUST(driver.call("test_schedule_script", {{"scriptContent", loud}}))));
    set_script(loud);
    const Json ran = run_now();
    // A firing has a peak of its own, so it gets its own baseline from the quiet script.
    set_script(quiet);
    MUST(fire_crontab_line().wait());
    const std::size_t firing_at_rest = peak_mib(last_run());
    set_script(loud);
    MUST(fire_crontab_line().wait());
    const Json fired = last_run();

    // What a run keeps is a few MiB; what it reads goes through in pieces.
    constexpr std::size_t room_mib = 24;
    for (const auto& [what, run, rest] : {std::tuple{"test", tested, at_rest}, std::tuple{"run now", ran, at_rest},
                                          std::tuple{"firing", fired, firing_at_rest}}) {
        EXPECT_LT(peak_mib(run), rest + room_mib) << what;
        EXPECT_LT(json::to_text(run).size(), 3 << 20) << what;
        // The long line keeps its first 64 KiB: 1000000000 - 65536 = 999934464 bytes are left out.
        EXPECT_THAT(run["stdout"].string_or(""), ::testing::HasSubstr("xxx[… 999934464 bytes left out]")) << what;
        std::cout << fmt::format("{}: peak {} MiB, at rest {} MiB\n", what, peak_mib(run), rest);
    }
}

TEST(OutputWithoutEnd, AnOldRecordOfItIsReadWithinTheBound) {
    if (is_sanitized) {
        GTEST_SKIP() << "The sanitizers keep memory of their own for each byte";
    }
    Driver driver;
    const Json created = MUST(json::parse(MUST(driver.call("create_schedule", {{"name", "n"},
                                                                               {"description", ""},
                                                                               {"scriptContent", "#!/bin/sh"},
                                                                               {"cronExpression", "0 9 * * *"},
                                                                               {"humanReadable", ""}}))));
    const std::string id = created["id"].string_or("");
    const auto peak_mib = [&] {
        const std::string status = file_content(fmt::format("/proc/{}/status", driver.process_id()));
        return std::stoul(status.substr(status.find("VmHWM:") + 6)) >> 10;
    };
    // Taken once the schedule exists, so that start-up and creation belong to the baseline.
    const std::size_t before = peak_mib();
    // As a Kvaro that kept all of a run left it: 512 MiB of one line.
    {
        // The inner block closes the stream at its end, so the record is written out before the
        // history is asked for.
        std::ofstream record(home_path(".local/share/com.orrinvale.kvaro/schedules/runs/" + id + "/old.json"),
                             std::ios::binary);
        record << R"({"endedAt":"2026-03-07T14:05:09Z","exitCode":0,"id":"old","scheduleId":")" << id
               << R"(","startedAt":"2026-03-07T14:05:08Z","status":"success","stderr":"","stdout":")";
        // Written as 512 pieces of 1 MiB, so the test does not hold the long line itself.
        const std::string piece(1 << 20, 'x');
        for (int count = 0; count < 512; ++count)
            record << piece;
        // In the raw string \n stays a JSON escape. Decoded, it ends the long line, and "last" is
        // a short line that must come through whole.
        record << R"(\nlast"})";
    }
    const Json runs = MUST(json::parse(MUST(driver.call("get_schedule_runs", {{"scheduleId", id}, {"limit", 9}}))));
    ASSERT_EQ(runs.as_array()->size(), 1);
    // 512 MiB is 536870912 bytes; less the 65536 that are kept, 536805376 are left out.
    EXPECT_EQ((*runs.as_array())[0]["stdout"].string_or(""),
              std::string(64 << 10, 'x') + "[… 536805376 bytes left out]\nlast");
    EXPECT_LT(peak_mib(), before + 24);
    std::cout << fmt::format("peak {} MiB, before {} MiB\n", peak_mib(), before);
}

}  // namespace
}  // namespace kvaro::testing
