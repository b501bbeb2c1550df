#include <array>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <unistd.h>

#include "app/app.h"
#include "base/text.h"
#include "e2e/rig/window.h"
#include "e2e/window_load.h"
#include "platform/folders.h"
#include "support/build.h"
#include "support/fake_crontab.h"
#include "support/matchers.h"
#include "support/sandbox.h"

namespace kvaro::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const Css history{".schedules-history"};

/// A moment's time of day as the desktop writes it.
std::string clock(Window& window, std::string_view moment) {
    return window.evaluate(fmt::format("new Date({}).toLocaleTimeString([], {{timeStyle: 'short'}})", moment))
        .string_or("");
}

void draft_schedule(Window& window, std::string_view name, std::string_view script) {
    window.click("Schedules");
    window.click("New schedule");
    window.expect_text("#!/bin/bash", "Script");
    window.fill("Name", name);
    window.fill("Script", script);
}

std::string only_schedule_id(Window& window) {
    return window.evaluate("(await __KVARO__.core.invoke('list_schedules'))[0].id").string_or("");
}

/// Records of runs as large as a record keeps, as `yes` writes them, in the folder that it answers.
std::string put_large_records(const std::string& schedule_id, int count) {
    const std::string runs = home_path(".local/share/com.orrinvale.kvaro/schedules/runs/" + schedule_id);
    std::string output;
    while (output.size() < (2 << 20))
        output += "y\\n";
    for (int run = 0; run < count; ++run) {
        const auto time = fmt::format("2026-01-01T{:02}:{:02}:00Z", run / 60, run % 60);
        put_file(fmt::format("{}/20260101T{:02}{:02}00Z-r{}.json", runs, run / 60, run % 60, run),
                 fmt::format(R"({{"id":"r{}","scheduleId":"","startedAt":"{}","endedAt":"{}","exitCode":0,)"
                             R"("status":"success","stdout":"{}","stderr":""}})",
                             run, time, time, output));
    }
    return runs;
}

TEST(SchedulesView, EscapeLeavesTheNewPagesAsCancelDoes) {
    Window window;
    for (const auto& [view, page] : {std::pair{"Schedules", "New schedule"}, {"Agents", "New agent"}}) {
        SCOPED_TRACE(view);
        window.click(view);
        window.click(page);
        window.expect_visible("Name");
        window.press("Escape");
        window.expect_gone("Name");

        window.click(page);
        window.fill("Name", "Half typed");
        window.press("Escape");
        window.expect_text("Discard your changes?");
        window.press("Escape");
        window.expect_value("Name", "Half typed");
        window.press("Escape");
        window.click("Discard");
        window.expect_gone("Name");
    }
}

/// Whether each program that a script noted in ~/tickers still runs and still writes.
void expect_tickers_alive_and_writing() {
    const std::string noted = file_content(home_path("tickers"));
    for (const std::string_view pid : split(trim(noted), '\n')) {
        EXPECT_TRUE(std::filesystem::exists(fmt::format("/proc/{}", pid))) << pid;
        const auto ticks = [&] { return file_content(home_path(fmt::format("ticks-{}", pid))).size(); };
        const std::size_t before = ticks();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        EXPECT_GT(ticks(), before) << pid;
    }
}

void stop_tickers() {
    if (!std::filesystem::exists(home_path("tickers")))
        return;
    const std::string noted = file_content(home_path("tickers"));
    for (const std::string_view pid : split(trim(noted), '\n')) {
        if (const auto number = parse_integer<int>(pid); number > 0)
            ::kill(*number, SIGKILL);
    }
}

// Used as people use it, with pauses that let WebKit let go of the page's script engine; KVARO_ROUNDS makes it longer.
TEST(SchedulesView, ALostIndexLosesNoScheduleAndWhatARunStartsWritesOn) {
    // Once the run has ended it begins to write, to its output and to a file of its own.
    const std::string noisy =
        "#!/bin/bash\n(sleep 1; while :; do echo tick; echo tick >>~/ticks-$BASHPID; "
        "sleep 0.3; done) &\necho $! >>~/tickers\nseq 3000\necho started";
    const std::string index = home_path(".local/share/com.orrinvale.kvaro/schedules/index.json");
    const auto idle = std::chrono::seconds(12);
    const int rounds = std::stoi(platform::environment_variable("KVARO_ROUNDS").value_or("1"));
    // Also when a check gives up half way.
    const struct StopTickers {
        StopTickers() = default;
        StopTickers(const StopTickers&) = delete;
        StopTickers& operator=(const StopTickers&) = delete;
        ~StopTickers() { stop_tickers(); }
    } stopper;
    Window window;
    draft_schedule(window, "Noisy", noisy);
    window.click("Save");
    window.click("Run now");
    window.expect_text("3000 started", "Live output");
    window.expect_text("Succeeded", history);
    window.click("All schedules");
    draft_schedule(window, "Quiet", "#!/bin/bash\necho quiet");
    window.select("Repeat", "Weekly");
    window.select("Day of the week", "Friday");
    window.click("Save");
    window.expect_text("No runs yet.", history);
    const std::string table = file_content(crontab_path());

    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        std::filesystem::remove(index);
        std::this_thread::sleep_for(idle);
        window.restart();
        window.click("Schedules");
        window.expect_text("Recovered schedule 1");
        window.expect_text("Recovered schedule 2");
        EXPECT_EQ(file_content(crontab_path()), table);
        window.screenshot(fmt::format("schedules-recovered-{}", round));

        std::this_thread::sleep_for(idle);
        window.click("Recovered schedule 1");
        window.expect_text("Succeeded", history);
        window.click("Run now");
        window.expect_text("3000 started", "Live output");
        window.expect_text("Took", history);
        window.screenshot(fmt::format("schedule-recovered-run-{}", round));
        expect_tickers_alive_and_writing();

        std::this_thread::sleep_for(idle);
        window.click("All schedules");
        draft_schedule(window, "Scratch", noisy);
        window.click("Test");
        window.expect_text("3000 started", "Test output");
        window.screenshot(fmt::format("schedule-test-{}", round));
        window.press("Escape");
        window.click("Discard");
        expect_tickers_alive_and_writing();
    }
    window.restart();
    window.click("Schedules");
    window.expect_text("Recovered schedule 2");
}

TEST(SchedulesView, AScheduleIsCreatedRunWatchedDisabledAndDeleted) {
    Window window;
    draft_schedule(window, "Backup",
                   "#!/bin/bash\necho copying; until [ -e ~/go ]; do sleep 0.05; done\nseq 1500; echo finished");
    window.select("Repeat", "Weekly");
    window.select("Day of the week", "Friday");
    // Written as the desktop writes a time, as every time in the view is.
    const auto at = clock(window, "new Date(2000, 0, 1, 17, 30)");
    window.fill("Time", at);
    window.screenshot("schedule-new");
    window.click("Save");
    window.expect_text("No runs yet.", history);
    window.expect_text("Every Friday at " + at);
    const auto id = only_schedule_id(window);
    const auto enabled_table = file_content(crontab_path());
    EXPECT_THAT(enabled_table, HasSubstr(id));

    window.click("Run now");
    window.expect_text("copying", "Live output");
    window.expect_text("Running");
    window.click("Settings");
    window.click("Schedules");
    window.expect_text("copying", "Live output");
    put_file(home_path("go"));
    window.expect_text("1500 finished", "Live output");
    window.expect_text("498 499 Lines not shown: 502 1002 1003", "Live output");
    window.expect_text("Succeeded", history);
    window.screenshot("schedule-run");

    window.click("Enable Backup");
    window.expect_text("Switched off");
    EXPECT_NE(file_content(crontab_path()), enabled_table);

    // What a run leaves behind when Kvaro takes no part in it.
    put_file(*app_data_dir() + "/schedules/runs/" + id + "/20200103T173005Z.json",
             R"({"id": "old", "scheduleId": "", "startedAt": "2020-01-03T17:30:00Z", "endedAt": "2020-01-03T17:30:05Z",
                 "exitCode": 7, "stdout": "", "stderr": "", "status": "failed"})");
    window.restart();
    window.click("Schedules");
    window.expect_value("Enable Backup", false);
    window.screenshot("schedules");
    window.click("Every Friday at " + at);
    window.expect_text("Took 5 s Failed with exit code 7", history);
    window.expect_text(clock(window, "'2020-01-03T17:30:00Z'"), history);
    window.click("Took");
    window.expect_text("1500 finished", "Recorded output");
    window.screenshot("schedule-history");

    window.click("Actions for Backup");
    window.click("Delete");
    window.expect_text("Delete “Backup”?");
    window.click("Delete");
    window.expect_text("No schedules yet");
    EXPECT_THAT(file_content(crontab_path()), Not(HasSubstr(id)));
}

TEST(SchedulesView, ARunOfALineWithoutEndShowsItsStartAndWhatCameAfter) {
    Window window;
    draft_schedule(window, "Backup", "#!/bin/bash\nhead -c 100000000 /dev/zero | tr '\\0' x; echo; echo finished");
    window.click("Save");
    window.click("Run now");
    window.expect_text("xxx… finished", "Live output");
    window.expect_text("Succeeded", history);
    window.screenshot("schedule-run-long-line");
    window.click("Took");
    window.expect_text("xxx… finished", "Recorded output");
}

/// Runs `script` from the schedules view and measures the window from the moment its card is full to the run's end,
/// in which Kvaro may grow by 64 MiB and the page by `page_bound` KiB.
UnderLoad run_noise(Window& window, const std::string& script, std::string_view first_output,
                    size_t page_bound = 64 << 10) {
    draft_schedule(window, "Noise", script);
    window.click("Save");
    const int kvaro = WindowProcesses::find("kvaro").value_or(0);
    const int page = WindowProcesses::find("WebKitWebProces", kvaro).value_or(0);
    EXPECT_GT(kvaro, 0);
    EXPECT_GT(page, 0);
    const size_t kvaro_at_rest = WindowProcesses::memory(kvaro, "VmRSS");
    const size_t page_at_rest = WindowProcesses::memory(page, "VmRSS");

    window.click("Run now");
    window.expect_text(first_output, "Live output");
    window.expect_text("Lines not shown", "Live output");
    const size_t page_with_a_full_card = WindowProcesses::memory(page, "VmRSS");
    const UnderLoad load = measure_under_load(
        window, kvaro, page, [&] { return window.evaluate("document.body.innerText.includes('finished')") == true; });
    window.expect_text("finished", "Live output");
    window.expect_text("Succeeded", history);
    const size_t kvaro_peak = WindowProcesses::memory(kvaro, "VmHWM");
    fmt::print(
        "Kvaro at rest {} KiB, at its peak {} KiB; the page at rest {} KiB, with a full card {} KiB, at most {} KiB; "
        "the slowest of {} writes {:.0f} ms\n",
        kvaro_at_rest, kvaro_peak, page_at_rest, page_with_a_full_card, load.page_most, load.writes,
        load.slowest_write_ms);
    // The sanitizers hold back what is freed, and keep memory of their own for each byte.
    if (!is_sanitized) {
        EXPECT_LT(kvaro_peak, kvaro_at_rest + (64 << 10)) << "Kvaro";
    }
    EXPECT_LT(load.page_most, page_with_a_full_card + page_bound) << "The page's process";
    return load;
}

// However fast a script writes, the window keeps a bounded amount of it, on both sides of the bridge: no more than a
// full card of output costs, however long the run.
TEST(SchedulesView, ARunThatWritesWithoutPauseLeavesTheWindowItsMemoryAndItsSpeed) {
    Window window;
    const UnderLoad load = run_noise(window, "#!/bin/bash\ntimeout 5 yes; echo finished", "y y y");
    window.expect_text("y y finished", "Live output");
    window.screenshot("schedule-run-endless");
    EXPECT_LT(load.slowest_write_ms, 1000);

    const auto start = std::chrono::steady_clock::now();
    window.press("Ctrl+q");
    EXPECT_EQ(window.expect_to_end(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// Lines as long as the card shows cost it what a card of them holds, however many go by. A card whose lines are drawn
// into new elements each time grows the page by about 0.6 MiB a second, some 80 MiB over the run, while one that
// draws into the elements it has stays within about 20 MiB of its first full card: the bound lies between the two.
TEST(SchedulesView, ARunOfLongLinesWithoutPauseLeavesThePageItsMemory) {
    Window window;
    const std::string line(2000, 'z');
    run_noise(window, fmt::format("#!/bin/bash\ntimeout 120 yes {}; echo finished", line), "zzzz", 48 << 10);
    window.screenshot("schedule-run-long-lines");
}

// A history of records as large as a run keeps, which no listing has read yet, as where the runs came while Kvaro
// was closed: it shows once the view opens, and Quit does not wait for a listing under way.
TEST(SchedulesView, AHistoryOfLargeRecordsShowsAtOnceAndQuitDoesNotWaitForItsListing) {
    // The sanitizers read each byte many times slower: fewer keep to a test's patience.
    constexpr int records = is_sanitized ? 40 : 200;
    Window window;
    draft_schedule(window, "Big", "#!/bin/bash\necho hi");
    window.click("Save");
    window.expect_text("No runs yet.", history);
    const std::string runs = put_large_records(only_schedule_id(window), records);
    auto start = std::chrono::steady_clock::now();
    window.click("Refresh history");
    window.expect_text("Show older", history);
    fmt::print("{} records of 2 MiB listed in {} ms\n", records,
               std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    window.click(clock(window, fmt::format("'2026-01-01T{:02}:{:02}:00Z'", (records - 1) / 60, (records - 1) % 60)));
    window.expect_text("y y y", "Recorded output");

    // Read again from the records alone.
    std::filesystem::remove(runs + "/runs.index");
    window.click("Refresh history");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    start = std::chrono::steady_clock::now();
    window.press("Ctrl+q");
    EXPECT_EQ(window.expect_to_end(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// A listing that the history no longer waits for, as its schedule's page has closed, is stopped in Kvaro too: the next
// listings would otherwise queue behind it, and the processor would be busy with records that no one reads.
TEST(SchedulesView, AListingThatTheHistoryGaveUpOnStopsAtOnce) {
    if (is_sanitized) {
        GTEST_SKIP() << "The sanitizers read each record many times slower, and the first listing reads them all: "
                        "longer than a test may take";
    }
    Window window;
    draft_schedule(window, "Big", "#!/bin/bash\necho hi");
    window.click("Save");
    window.expect_text("No runs yet.", history);
    // Seconds of listing, the first time.
    put_large_records(only_schedule_id(window), 300);
    const int kvaro = WindowProcesses::find("kvaro").value_or(0);
    ASSERT_GT(kvaro, 0);
    const auto busy_for = [&](std::chrono::milliseconds span) {
        const auto before = WindowProcesses::processor_time(kvaro);
        std::this_thread::sleep_for(span);
        return WindowProcesses::processor_time(kvaro) - before;
    };

    window.click("Refresh history");
    const auto listing = busy_for(std::chrono::milliseconds(300));
    window.click("All schedules");
    window.expect_gone(history);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto after = busy_for(std::chrono::milliseconds(1500));
    fmt::print("Kvaro was busy {} ms in the listing's first 0.3 s, and {} ms in 1.5 s after the page closed\n",
               listing.count(), after.count());
    EXPECT_GT(listing, std::chrono::milliseconds(150)) << "The listing is not under way";
    EXPECT_LT(after, std::chrono::milliseconds(300));
}

// A schedule run again and again, each run writing as much as its record keeps, with the history open and asking
// every 15 s: what both processes hold stays bounded however many records pile up. A run in view holds its live
// output and what the page makes of it until collected, so the check is of growth once the view is full: the most
// after the first minute against the most within it, and both against rest with room for one run in view.
TEST(Soak, ANoisyScheduleRunAgainAndAgainLeavesTheWindowItsMemory) {
    if (is_sanitized) {
        GTEST_SKIP() << "The sanitizers hold back what is freed, and keep memory of their own for each byte";
    }
    constexpr auto lasting = std::chrono::minutes(3);
    constexpr auto warming = std::chrono::minutes(1);
    Window window;
    draft_schedule(window, "Noise", "#!/bin/bash\ntimeout 1 yes >&2; timeout 2 yes; echo finished");
    window.click("Save");
    const int kvaro = WindowProcesses::find("kvaro").value_or(0);
    const int page = WindowProcesses::find("WebKitWebProces", kvaro).value_or(0);
    ASSERT_GT(kvaro, 0);
    ASSERT_GT(page, 0);
    const auto run_once = [&] {
        window.click("Run now");
        window.expect_eventually("the run's end", [&] {
            return window.evaluate(
                       R"(document.querySelector("[aria-label='Live output']")?.innerText.trimEnd().endsWith("finished")
              && !document.body.innerText.includes("Running"))") == true;
        });
        window.expect_visible(history);
        std::this_thread::sleep_for(std::chrono::seconds(1));
    };
    // At rest once the card and the history are full.
    for (int run = 0; run < 2; ++run)
        run_once();
    std::this_thread::sleep_for(std::chrono::seconds(16));
    struct Held {
        int process;
        const char* name;
        size_t at_rest = 0;
        size_t most_while_warming = 0;
        size_t most_since = 0;
    };
    std::array held{Held{kvaro, "Kvaro"}, Held{page, "The page's process"}};
    for (Held& each : held)
        each.at_rest = WindowProcesses::memory(each.process, "VmRSS");
    int runs = 0;
    FlatDescriptors descriptors(window);
    const auto started = std::chrono::steady_clock::now();
    for (const auto end = started + lasting; std::chrono::steady_clock::now() < end; ++runs) {
        run_once();
        descriptors.look();
        const bool is_warming = std::chrono::steady_clock::now() - started < warming;
        for (Held& each : held) {
            size_t& most = is_warming ? each.most_while_warming : each.most_since;
            most = std::max(most, WindowProcesses::memory(each.process, "VmRSS"));
        }
    }
    window.expect_text("Succeeded", history);
    window.screenshot("schedule-run-again-and-again");
    constexpr size_t growth_bound = 32 << 10;
    constexpr size_t run_in_view_bound = 96 << 10;
    for (const Held& each : held) {
        fmt::print("{} over {} runs: at rest {} KiB, at most {} KiB in the first minute and {} KiB since\n", each.name,
                   runs, each.at_rest, each.most_while_warming, each.most_since);
        EXPECT_LT(each.most_since, each.most_while_warming + growth_bound) << each.name << " grows run after run";
        EXPECT_LT(std::max(each.most_while_warming, each.most_since), each.at_rest + run_in_view_bound) << each.name;
    }
}

TEST(SchedulesView, OneWhoseProgramIsGoneSaysWhyItDoesNotRunUntilRepaired) {
    Window window;
    draft_schedule(window, "Backup", "#!/bin/bash\necho copying");
    window.click("Save");
    window.expect_text("On, even while Kvaro is closed");
    const std::string table = file_content(crontab_path());
    // As a Kvaro that has since been moved left it.
    put_file(crontab_path(), replace_all(table, "/schtasks' /Fire", "/moved/schtasks' /Fire"));

    window.click("All schedules");
    window.click("Settings");
    window.click("Schedules");
    window.expect_text("Backup Every day at " + clock(window, "new Date(2000, 0, 1, 9, 0)") + " Not running");
    window.screenshot("schedules-not-running");
    window.click("Backup");
    window.expect_text(R"(/moved/schtasks" no longer exists)");
    window.screenshot("schedule-not-running");
    window.click("Repair");
    window.expect_text("On, even while Kvaro is closed");
    EXPECT_EQ(file_content(crontab_path()), table);
}

TEST(SchedulesView, WhereNoCronDaemonRunsEachScheduleSaysSoAndHowToStartOne) {
    Window window;
    install_program("pgrep", "exit 1");
    draft_schedule(window, "Backup", "#!/bin/bash\necho copying");
    window.click("Save");
    window.expect_text("cron is not running, so no schedule runs on time. Start it, for example with");
    window.expect_text(R"(sudo systemctl enable --now cron)");
    window.screenshot("schedule-without-cron");
    window.click("All schedules");
    window.expect_text("Backup Every day at 9:00 AM Not running");

    // Once cron runs, the next look says so.
    install_program("pgrep", "echo 1");
    window.click("Backup");
    window.click("Repair");
    window.expect_text("On, even while Kvaro is closed");
}

TEST(SchedulesView, QuitAsksWhileAScriptRunsAndTheHistorySaysWhatStoppedIt) {
    Window window;
    draft_schedule(window, "Backup",
                   "#!/bin/bash\ntouch ~/begun; echo copying; until [ -e ~/go ]; do sleep 0.05; done");
    window.click("Test");
    // Kvaro counts the test as running once its command has begun, which under load can come after the keys.
    window.expect_eventually("The test begins", [] { return std::filesystem::exists(home_path("begun")); });
    window.press("Ctrl+q");
    window.expect_text("A test of a script is still running. Quitting stops it.", Css{"dialog"});
    window.click("Cancel");
    put_file(home_path("go"));
    window.expect_text("copying", "Test output");
    std::filesystem::remove(home_path("go"));

    window.click("Save");
    window.click("Run now");
    window.expect_text("copying", "Live output");
    window.press("Ctrl+q");
    window.expect_text("Quit while a script runs?");
    window.expect_text("“Backup” is still running. Quitting stops it, and its history will say that Quit stopped it.");
    window.screenshot("quit-question");
    window.click("Cancel");
    window.expect_gone("Quit while a script runs?");
    window.expect_text("Running");

    // Where no tray could bring the window back, closing it is Quit.
    window.close();
    window.expect_text("Quit while a script runs?");
    EXPECT_TRUE(window.is_shown());
    window.click("Cancel");

    window.click("Kvaro menu");
    window.click("Quit Kvaro");
    window.click("Quit anyway");
    EXPECT_EQ(window.expect_to_end(), 0) << window.log();

    window.restart();
    window.click("Schedules");
    window.click("Backup");
    window.expect_text("Stopped by Quit", history);
    window.click("Took");
    window.expect_text("copying Stopped by Quit: Kvaro was quit while the script ran.", "Recorded output");
    window.screenshot("schedule-stopped-by-quit");
}

TEST(SchedulesView, TheTraysQuitShowsTheQuestionInTheWindow) {
    Window window({.tray_host = TrayHost::Present});
    draft_schedule(window, "Backup", "#!/bin/bash\necho copying; sleep 600");
    window.click("Save");
    window.click("Run now");
    window.expect_text("copying", "Live output");
    window.close();
    window.expect_eventually("The window hides", [&] { return !window.is_shown(); });

    window.choose_in_tray("Quit");
    window.expect_eventually("The window shows", [&] { return window.is_shown(); });
    window.expect_text("“Backup” is still running.");
    window.click("Quit anyway");
    EXPECT_EQ(window.expect_to_end(), 0) << window.log();
}

TEST(SchedulesView, ADraftOutlivesAFailedSaveAndFailuresAreExplained) {
    Window window;
    const std::string commands = "echo checking; echo disk full >&2; exit 3";
    draft_schedule(window, "Check", "#!/bin/bash\n" + commands);
    window.click("Test");
    window.expect_text("checking disk full", "Test output");
    window.expect_text("Failed with exit code 3");
    window.screenshot("schedule-test");

    install_program("crontab", "echo not allowed >&2; exit 1");
    window.click("Save");
    window.expect_text("not allowed");
    window.click("Settings");
    window.restart();
    window.click("Schedules");
    window.expect_text(commands, "Script");
    install_fake_crontab();
    window.click("Save");

    window.click("Edit script");
    window.expect_text(commands, "Script");
    window.fill("Script", "#!/no/such/shell");
    window.restart();
    window.click("Schedules");
    window.click("Save");
    window.click("Check");
    window.click("Run now");
    window.expect_text("The program that runs this script was not found.");
    window.screenshot("schedule-not-started");
}

}  // namespace
}  // namespace kvaro::testing
