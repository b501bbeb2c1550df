/*
 * Drives scripts through a run now, a test and a crontab firing, and checks what the page is told,
 * what is stored and what the history gives back. A run now returns while its script still runs,
 * tells lines as schedule_run_output and ends with schedule_run_done, after which its record can
 * be read. A test returns its result and stores nothing, and a firing is a process to wait for.
 * Several scripts loop until a file "go" appears, so that the test decides when they end. Many
 * history tests write record files directly, broken ones included.
 */
#include <csignal>
#include <filesystem>
#include <span>
#include <thread>

#include <unistd.h>

#include "base/bounded_output.h"
#include "base/cancellation.h"
#include "base/text.h"
#include "platform/files.h"
#include "platform/process.h"
#include "schedules/fixture.h"
#include "schedules/schedule_runs.h"

namespace kvaro::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Pair;
using ::testing::SizeIs;
using ::testing::StartsWith;

/// The lines of the live output so far, each `{stream, line}`, whichever events carried them.
Json::Array live_lines(EventLog& events) {
    Json::Array lines;
    for (const Json& batch : events.take_all("schedule_run_output")) {
        if (const auto* some = batch["lines"].as_array())
            lines.insert(lines.end(), some->begin(), some->end());
    }
    return lines;
}

// Adds to the shared fixture the shortcuts for the ways to run. The Kvaro under test lives in
// `kvaro_`, which some tests replace or reset to play a quit.
class ScheduleRuns : public SchedulesTest {
protected:
    RunningScripts& running() { return app().state<RunningScripts>(); }

    // Starting a run does not wait for the script, so this blocks until the end is told and
    // returns that event. The output events stay queued, which lets a test call live_lines
    // afterwards.
    Json run_now(const ScheduleFiles& files) {
        MUST(run_schedule_now(app(), files.id));
        return kvaro_->events.next("schedule_run_done");
    }

    static platform::Process fire() { return fire_crontab_line(); }
};

TEST_F(ScheduleRuns, TellTheirLinesAsTheyComeAndLeaveARecord) {
    // The first line ends in CR LF and has a blank after "#!", and must still be understood. `cat`
    // would hang the script here if its standard input did not end.
    const ScheduleFiles files = create(
        "#! /usr/bin/env sh\r\ncat; echo one; until [ -e go ]; do sleep 0.01; done; echo oops >&2; printf '\\ntwo'; "
        "exit 3");
    MUST(run_schedule_now(app(), files.id));
    // The script is held back by the missing "go" at this point, so this event can arrive only if
    // lines are told while it runs.
    const Json first = kvaro_->events.next("schedule_run_output");
    const Json& run_id = first["runId"];
    EXPECT_EQ(first, Json(Json::Object{{"scheduleId", files.id},
                                       {"runId", run_id},
                                       {"lines", Json::Array{Json::Object{{"stream", "stdout"}, {"line", "one"}}}},
                                       {"leftOut", 0}}));

    put_file(home_path("go"));
    EXPECT_EQ(kvaro_->events.next("schedule_run_done"),
              Json(Json::Object{{"scheduleId", files.id}, {"runId", run_id}, {"exitCode", 3}, {"status", "failed"}}));
    // "one" was taken above; left are the empty line, the unterminated "two" and "oops".
    EXPECT_THAT(live_lines(kvaro_->events), SizeIs(3));
    const ScheduleRun run = history(files).at(0);
    // The record drops the newline that ends a stream: "oops\n" is kept as "oops", while the empty
    // line in the middle stays.
    EXPECT_EQ(std::tie(run.id, run.standard_output, run.standard_error),
              std::tuple(run_id.string_or(""), "one\n\ntwo", "oops"));
    EXPECT_EQ(MUST(list_schedules(app())).at(0).last_run, run.ended_at);
}

TEST_F(ScheduleRuns, KeepLinesThatAreNotUtf8WithReplacements) {
    // Octal 351 and 377 are bytes that form no valid UTF-8 where they stand, so each becomes one
    // U+FFFD.
    const ScheduleFiles files = create("#!/bin/sh\nprintf 'caf\\351\\nok\\n'; printf '\\377' >&2");
    EXPECT_EQ(run_now(files)["status"], "success");
    std::vector<std::string> lines;
    for (const Json& line : live_lines(kvaro_->events))
        lines.push_back(line["stream"].string_or("") + ": " + line["line"].string_or(""));
    // The two streams are separate pipes, so nothing fixes the order of their lines against each
    // other.
    EXPECT_THAT(lines, ::testing::UnorderedElementsAre("stdout: caf\uFFFD", "stdout: ok", "stderr: \uFFFD"));
    const ScheduleRun run = history(files).at(0);
    EXPECT_EQ(std::tie(run.standard_output, run.standard_error), std::tuple("caf\uFFFD\nok", "\uFFFD"));
}

TEST_F(ScheduleRuns, RunInTheHomeFolderAsAFiringDoes) {
    const ScheduleFiles files = create("#!/bin/sh\npwd");
    // Without this the checks below would pass even if a script simply inherited the folder of the
    // test.
    ASSERT_NE(std::filesystem::current_path(), home_path());
    MUST(fire().wait());
    run_now(files);
    EXPECT_THAT(history(files), ElementsAre(Field(&ScheduleRun::standard_output, home_path()),
                                            Field(&ScheduleRun::standard_output, home_path())));
    // A test returns the output as written, with its last newline, unlike a stored run.
    EXPECT_EQ(MUST(test_schedule_script(running(), "#!/bin/sh\npwd")).standard_output, home_path() + "\n");
}

TEST_F(ScheduleRuns, AreInPowerShellWithoutAFirstLineThatSaysOtherwise) {
    // A script that ends by a signal has no exit code, and -1 stands in for it.
    const ScheduleFiles files = create("#!/bin/sh\nkill -9 $$");
    EXPECT_EQ(run_now(files)["exitCode"], -1);

    MUST(update_schedule_script(app(), files.id, "Get-Date"));
    // There is no pwsh to be found yet, so the start itself fails. The error reaches the page in
    // the done event, and the history still holds just the killed run.
    EXPECT_EQ(run_now(files)["error"], "No such file or directory (os error 2)");
    EXPECT_THAT(test_schedule_script(running(), "Get-Date"),
                FailsWith(StartsWith("Failed to execute test script: No such file")));
    EXPECT_THAT(history(files), SizeIs(1));

    install_program("pwsh", R"(printf '%s|' "$@")");
    EXPECT_EQ(run_now(files)["status"], "success");
    // The path sits in a single-quoted PowerShell string, where a quote is written twice: it's
    // becomes it''s. PowerShell takes the typographic quote for a single quote as well, so that
    // one is doubled too.
    EXPECT_EQ(
        live_lines(kvaro_->events).at(0)["line"],
        "-NoProfile|-ExecutionPolicy|Bypass|-Command|[Console]::OutputEncoding = [System.Text.Encoding]::UTF8; & '" +
            replace_all(replace_all(files.task_script(), "'", "''"), "’", "’’") + "'|");
}

TEST_F(ScheduleRuns, ATestKeepsNothing) {
    // `stat` on $0 shows the mode of the script's temporary file, 600. With -e, `false` ends the
    // script with 1, so "on" is not printed.
    const ScheduleRun run =
        MUST(test_schedule_script(running(), "#!/bin/sh -e\nstat -c %a \"$0\"; printf '\\377' >&2; false; echo on"));
    EXPECT_EQ(std::tie(run.schedule_id, run.exit_code, run.status, run.standard_output, run.standard_error),
              std::tuple("test", 1, "failed", "600\n", "\uFFFD"));
    // The temporary script has to be gone once the test returns.
    EXPECT_THAT(platform::list_directory(sandbox_path("tmp")), IsOkWith(IsEmpty()));
}

// The background loop inherits both output pipes and keeps them open, so a reader that waits for
// the end of the stream would not return. A run has to end with the script's own process instead.
TEST_F(ScheduleRuns, EndWithTheirScriptAndLeaveWhatItStartedRunningAndWriting) {
    // What it starts begins to write once the run has ended, and notes each line in a file of its own.
    const auto script =
        "#!/bin/sh\n"
        "(sleep 1; while :; do echo tick; echo tick >&2; echo >>\"$HOME/ticks-$$\"; sleep 0.1; done) &\n"
        "echo $! >>\"$HOME/left\"; echo own; echo oops >&2; exit 4";
    // Whatever a check below finds, the writers end with the test.
    const struct EndWriters {
        EndWriters() = default;
        // A copy would signal the noted processes a second time from its own destructor.
        EndWriters(const EndWriters&) = delete;
        EndWriters& operator=(const EndWriters&) = delete;
        ~EndWriters() {
            // The file is missing if the test ends before a script has run; there is then nothing
            // to end.
            const std::string noted = platform::read_file(home_path("left")).value_or("");
            for (const std::string_view pid : split(noted, '\n')) {
                // An empty optional compares below 0, so text that is no number is passed over.
                // Zero and negative numbers are kept out because kill would take them for process
                // groups.
                if (const auto number = parse_integer<int>(pid); number > 0)
                    ::kill(*number, SIGKILL);
            }
        }
    } ender;
    const auto started = std::chrono::steady_clock::now();
    const ScheduleFiles files = create(script);
    EXPECT_EQ(run_now(files)["exitCode"], 4);
    const ScheduleRun run = history(files).at(0);
    const ScheduleRun tested = MUST(test_schedule_script(running(), script));
    MUST(fire().wait());
    // Two records for three runs, since the test in between stores nothing.
    ASSERT_THAT(history(files), SizeIs(2));
    EXPECT_EQ(std::tie(run.standard_output, run.standard_error), std::tuple("own", "oops"));
    EXPECT_EQ(std::tie(tested.exit_code, tested.standard_output, tested.standard_error),
              std::tuple(4, "own\n", "oops\n"));
    // The newest run comes first, so this is the firing.
    EXPECT_EQ(history(files).at(0).standard_output, "own");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);

    // As under cron, a program that a script starts lives on after the run, and may write.
    std::this_thread::sleep_for(2s);
    const std::string left = file_content(home_path("left"));
    // The last newline is taken off first, or split would give an empty fourth entry.
    const auto leftovers = split(strip_suffix(left, "\n").value_or(left), '\n');
    ASSERT_THAT(leftovers, SizeIs(3));
    // One background process for each way to run must still be there.
    for (const std::string_view pid : leftovers)
        EXPECT_TRUE(platform::exists(fmt::format("/proc/{}", pid))) << pid;
    // Each round of a loop appends a single newline to its file, so the sizes added up are the
    // number of rounds. $$ in a subshell is the process id of the script, which gives each run a
    // file of its own.
    const auto ticks = [] {
        std::size_t count = 0;
        for (const auto& entry : MUST(platform::list_directory(home_path())))
            count += entry.name.starts_with("ticks-") ? file_content(home_path(entry.name)).size() : 0;
        return count;
    };
    const std::size_t before = ticks();
    std::this_thread::sleep_for(1s);
    // Three writers at about ten rounds a second should add some 30; more than 15 leaves room for
    // a slow machine. The note in the file follows the two writes to the pipes, so a writer killed
    // by a closed pipe would add none.
    EXPECT_GT(ticks(), before + 3 * 5);
}

TEST_F(ScheduleRuns, KeepTheirOutputBoundedThoughALineOrTheStreamHasNoEnd) {
    // Standard output gets a line of 3000000 bytes, "last", and 70000 bytes without a newline.
    // Standard error gets 20000 lines of 61 bytes, 1220000 in all, which is above 1 MiB though no
    // line is long.
    const ScheduleFiles files = create(
        "#!/bin/sh\nhead -c 3000000 /dev/zero | tr '\\0' x; echo; seq -f '%060g' 20000 >&2; echo last; printf 'x%.0s' "
        "$(seq 70000)");
    const Json done = run_now(files);
    EXPECT_EQ(done["status"], "success");
    // The first 65536 bytes of a line are kept: 3000000 - 65536 = 2934464, and 70000 - 65536 =
    // 4464 for the line without an end.
    const std::string cut_line = std::string(64 << 10, 'x') + "[… 2934464 bytes left out]";
    const std::string end_cut = std::string(64 << 10, 'x') + "[… 4464 bytes left out]";
    std::size_t longest = 0;
    for (const Json& line : live_lines(kvaro_->events))
        longest = std::max(longest, line["line"].string_or("").size());
    // The live lines are cut in the same way as the stored ones, mark included.
    EXPECT_EQ(longest, cut_line.size());

    const ScheduleRun tested = MUST(test_schedule_script(running(), file_content(files.task_script())));
    for (const ScheduleRun& run : {history(files).at(0), tested}) {
        EXPECT_EQ(run.standard_output.substr(0, cut_line.size()), cut_line);
        EXPECT_THAT(run.standard_output, ::testing::EndsWith("\nlast\n" + end_cut));
        const auto number = [](int value) { return fmt::format("{:060}\n", value); };
        EXPECT_THAT(run.standard_error, StartsWith(number(1) + number(2) + number(3)));
        // The mark for left out lines starts on a line of its own, so no number before it is
        // broken.
        EXPECT_THAT(run.standard_error, HasSubstr("\n[… "));
        auto end = number(19999) + number(20000);
        // The stored run has lost its final newline while the test's result still has it, so the
        // expected end differs by one byte.
        if (run.id != tested.id)
            end.pop_back();
        EXPECT_THAT(run.standard_error, ::testing::EndsWith("\n" + end));
        // The two kept halves make up 1 MiB, and the 100 bytes are room for the mark.
        EXPECT_LT(run.standard_error.size(), (1 << 20) + 100);
    }
}

TEST_F(ScheduleRuns, StoreNothingOnceTheirScheduleIsDeleted) {
    const ScheduleFiles files = create("#!/bin/sh\necho one; until [ -e go ]; do sleep 0.01; done");
    MUST(run_schedule_now(app(), files.id));
    // The first line shows that the script is under way, so the deletion falls into the run.
    kvaro_->events.next("schedule_run_output");
    MUST(delete_schedule(app(), files.id));
    put_file(home_path("go"));
    // Deleting does not hold back the end of the run: the page still gets its done event, with the
    // reason why no record exists.
    EXPECT_EQ(kvaro_->events.next("schedule_run_done")["recordError"],
              "The run's record was not stored: Its schedule was deleted while it ran.");
    // Storing the late record must not bring the deleted folder back.
    EXPECT_FALSE(platform::exists(files.runs_dir()));
}

TEST_F(ScheduleRuns, AStoredRecordComesCutAsARunNowKeepsIt) {
    const ScheduleFiles files = create();
    const std::string long_line(100'000, 'l');
    std::string many;
    // The numbers 0 to 199999 with their newlines take 1288890 bytes, above the 1 MiB that is
    // kept, so lines in the middle have to go.
    for (int line = 0; line < 200'000; ++line)
        many += fmt::format("{}\n", line);
    MUST(save_schedule_run(files, {.started_at = "2026-03-07T14:05:08Z",
                                   .ended_at = "2026-03-07T14:05:09Z",
                                   .standard_output = long_line + "\nend",
                                   .standard_error = many}));
    const ScheduleRun run = history(files).at(0);
    // 100000 - 65536 = 34464 bytes of the long line are left out, and the short line after it
    // stays whole.
    EXPECT_EQ(run.standard_output, long_line.substr(0, 64 << 10) + "[… 34464 bytes left out]\nend");
    EXPECT_THAT(run.standard_error, StartsWith("0\n1\n2\n"));
    EXPECT_THAT(run.standard_error, ::testing::EndsWith("\n199998\n199999\n"));
    EXPECT_LT(run.standard_error.size(), (1 << 20) + 100);
}

TEST_F(ScheduleRuns, AVeryLargeStoredRecordIsReadInPiecesAsItWouldBeWhole) {
    const ScheduleFiles files = create();
    // Escapes of every kind, across the pieces in which it is read, and lines that were cut already.
    std::string error = R"(caf\u00e9 \"quoted\" back\\slash\r\n\ud83d\ude00 end\t\n)";
    std::string output;
    // In the JSON text \\n is a backslash and the letter n, and the \n after it is the line end. A
    // reader that took the first for a line end would count lines wrongly.
    for (int line = 0; line < 400'000; ++line)
        output += fmt::format(R"(line {} \u20ac\\n\n)", line);
    // Adds a line of 3 MiB that ends in CR LF, and one of 70000 bytes that already carries a mark
    // and is over the limit again.
    output += std::string(3 << 20, 'y') + R"(\r\n)" + std::string(70'000, 'c') + R"([\u2026 5 bytes left out]\n)";
    error += std::string(20 << 20, 'e');
    const std::string text =
        fmt::format(R"({{"endedAt": "2026-03-07T14:05:09Z", "exitCode" : -3,"id":"old","scheduleId":"{}",)"
                    R"("startedAt":"2026-03-07T14:05:08Z","status":"failed","stderr":"{}","stdout":"{}"}})",
                    files.id, error, output);
    // The 20 MiB of "e" alone carry the text past 16 MiB.
    ASSERT_GT(text.size(), 16U << 20);
    put_file(files.runs_dir() + "/20260307T140509Z.json", text);
    // The expected record is made the plain way: parse everything, cut lines at 64 KiB and keep
    // two halves of 512 KiB.
    ScheduleRun whole = MUST(json::parse<ScheduleRun>(text));
    for (std::string* stream : {&whole.standard_output, &whole.standard_error})
        *stream = to_valid_utf8(bound_output(*stream, 64 << 10, 512 << 10));
    const ScheduleRun read = history(files).at(0);
    EXPECT_EQ(std::tie(read.id, read.schedule_id, read.started_at, read.ended_at, read.exit_code, read.status),
              std::tie(whole.id, whole.schedule_id, whole.started_at, whole.ended_at, whole.exit_code, whole.status));
    // Where they part, since a diff of them would take all memory.
    const auto parting = [](const std::string& left, const std::string& right) {
        // mismatch stops at the end of the shorter text at the latest, so `at` is within both and
        // substr does not throw.
        const auto at = static_cast<std::size_t>(std::ranges::mismatch(left, right).in1 - left.begin());
        return std::pair(left.substr(at, 60), right.substr(at, 60));
    };
    EXPECT_TRUE(read.standard_output == whole.standard_output)
        << ::testing::PrintToString(parting(read.standard_output, whole.standard_output));
    EXPECT_TRUE(read.standard_error == whole.standard_error)
        << ::testing::PrintToString(parting(read.standard_error, whole.standard_error));
    // Compared with a literal as well, so an escape that both ways of reading got wrong would
    // still be seen.
    EXPECT_THAT(read.standard_error, StartsWith("café \"quoted\" back\\slash\r\n😀 end\t\n"));
}

TEST_F(ScheduleRuns, AVeryLargeStoredRecordIsRefusedAsItWouldBeWhole) {
    const ScheduleFiles files = create();
    const std::string text =
        R"({"endedAt":"2026-03-07T14:05:09Z","exitCode":0,"id":"old","scheduleId":"s","startedAt":"a","stderr":"",)"
        "\n"
        R"("stdout":")" +
        std::string(17 << 20, 'x') + R"("})";
    const std::string path = files.runs_dir() + "/20260307T140509Z.json";
    // The mark that PowerShell may begin a file with is passed over, and left out of the position.
    put_file(path, "\xEF\xBB\xBF" + text);
    EXPECT_THAT(read_schedule_run(path), FailsWith(fmt::format("missing field `status` at line 2 column {}",
                                                               text.size() - text.find('\n') - 1)));
    EXPECT_THAT(read_schedule_run(path), FailsWith(json::parse<ScheduleRun>(text).error().text));
}

TEST_F(ScheduleRuns, AFailureOfKvarosOwnStillEndsTheRunForThePage) {
    const ScheduleFiles files = create("#!/bin/sh\necho one");
    // Telling the first lines now fails with bad_alloc in the middle of the run. The run must
    // still send its done event and leave the list of running scripts.
    kvaro_->events.refuse_next("schedule_run_output");
    const Json done = run_now(files);
    EXPECT_EQ(done["status"], "failed");
    EXPECT_EQ(done["error"], "The run failed: std::bad_alloc");
    EXPECT_THAT(running().list(), IsEmpty());
}

TEST_F(ScheduleRuns, CountAsRunningUntilTheirEndIsTold) {
    const ScheduleFiles files = create("#!/bin/sh\nuntil [ -e go ]; do sleep 0.01; done");
    MUST(run_schedule_now(app(), files.id));
    EXPECT_THAT(running().list(), ElementsAre(RunningScript{files.id, "Name"}));
    // A test blocks its caller until the script ends, so it needs a thread of its own to overlap
    // with the run.
    std::jthread test([&] {
        MUST(test_schedule_script(running(), "#!/bin/sh\ntouch tested; until [ -e go ]; do sleep 0.01; done"));
    });
    // The script makes this file itself, so once it is there the test is certainly running.
    ASSERT_TRUE(eventually([] { return platform::exists(home_path("tested")); }));
    // A test has no schedule, and is listed under the id "test" with an empty name.
    EXPECT_THAT(running().list(), ElementsAre(RunningScript{files.id, "Name"}, RunningScript{"test", ""}));

    put_file(home_path("go"));
    kvaro_->events.next("schedule_run_done");
    // The done event speaks for the run alone; the test is off the list for certain only after its
    // thread has returned.
    test.join();
    EXPECT_THAT(running().list(), IsEmpty());
}

TEST_F(ScheduleRuns, QuitEndsARunAndItsRecordSaysSo) {
    // `exec` puts sleep in the place of the shell under the same process id, so the number printed
    // is that of the process which has to be gone later.
    const ScheduleFiles files = create("#!/bin/sh\necho $$; echo working >&2; exec sleep 600");
    MUST(run_schedule_now(app(), files.id));
    std::string pid;
    Json::Array said;
    // The two lines may come in one event or in two, and in either order, so they are gathered
    // first and told apart by stream.
    while (said.size() < 2) {
        const Json batch = kvaro_->events.next("schedule_run_output");
        said.insert(said.end(), batch["lines"].as_array()->begin(), batch["lines"].as_array()->end());
    }
    for (const Json& line : said) {
        if (line["stream"] == "stdout")
            pid = line["line"].string_or("");
    }
    // emplace destroys the old Kvaro, which is the quit, and then builds a new one that reads the
    // history below.
    kvaro_.emplace();
    EXPECT_FALSE(platform::exists("/proc/" + pid));
    const ScheduleRun run = history(files).at(0);
    // The notice is added to standard error on a line of its own, after what the script had
    // written.
    EXPECT_EQ(std::tie(run.standard_output, run.standard_error, run.exit_code, run.status),
              std::tuple(pid, "working\nStopped by Quit: Kvaro was quit while the script ran.", -1, "failed"));
}

TEST_F(ScheduleRuns, TheHistoryKeepsRunsOfOneSecondAndPassesOverWhatItCannotRead) {
    const ScheduleFiles files = create();
    // The three records share one end time, from which the file name is made, so the second gets
    // "-2" instead of replacing the first. They are saved out of order to show that the history
    // sorts by start.
    for (const auto* start : {"2", "3", "1"})
        MUST(save_schedule_run(files, {.started_at = start, .ended_at = "2026-03-07T14:05:09Z"}));
    EXPECT_THAT(file_content(files.runs_dir() + "/20260307T140509Z-2.json"), StartsWith("{\n  \"endedAt\": "));
    // A newline before the byte order mark does not keep the record from being read.
    put_file(files.runs_dir() + "/marked.json", "\n\uFEFF" + json::to_text(ScheduleRun{.started_at = "4"}));
    put_file(files.runs_dir() + "/other.JSON", json::to_text(ScheduleRun{.started_at = "5"}));
    put_file(files.runs_dir() + "/half.json", "{");

    const auto started = [](const char* time) { return Field(&ScheduleRun::started_at, time); };
    // Start "5" is absent because ".JSON" in capitals does not count as a record, and half.json
    // does not parse. Neither uses up a place in the limit, so three runs come back and "1" falls
    // off the end.
    EXPECT_THAT(get_schedule_runs(app(), files.id, 3), IsOkWith(ElementsAre(started("4"), started("3"), started("2"))));
    EXPECT_THAT(get_schedule_runs(app(), "never-ran", 3), IsOkWith(IsEmpty()));
}

// The history lists runs without their output, and reads one run's output when it is opened.
TEST_F(ScheduleRuns, TheHistoryListsRunsWithoutOutputAndReadsOneByItsId) {
    const ScheduleFiles files = create();
    const std::string much(600 << 10, 'y');
    const std::string stopped = fmt::format("working\n{}", stopped_by_quit);
    MUST(save_schedule_run(
        files, {.id = "a", .started_at = "1", .ended_at = "2026-03-07T14:05:09Z", .standard_output = much}));
    MUST(save_schedule_run(files, {.id = "b",
                                   .schedule_id = files.id,
                                   .started_at = "3",
                                   .ended_at = "2026-03-07T14:05:09Z",
                                   .exit_code = -1,
                                   .standard_error = stopped,
                                   .status = "failed"}));
    MUST(save_schedule_run(files,
                           {.id = "c", .started_at = "2", .ended_at = "2026-03-07T14:05:10Z", .status = "success"}));
    put_file(files.runs_dir() + "/half.json", "{");

    const auto summary = [](const char* id, const char* started, bool stopped_by_quit) {
        return AllOf(Field(&ScheduleRunSummary::id, id), Field(&ScheduleRunSummary::started_at, started),
                     Field(&ScheduleRunSummary::stopped_by_quit, stopped_by_quit));
    };
    // "c" ended later than "b" but started earlier, and is listed after it: the start decides the
    // order.
    EXPECT_THAT(list_schedule_runs(app(), files.id, 2),
                IsOkWith(ElementsAre(summary("b", "3", true), summary("c", "2", false))));
    const auto listed = MUST(list_schedule_runs(app(), files.id, 9));
    ASSERT_EQ(listed.size(), 3U);
    EXPECT_EQ(listed[0].exit_code, -1);
    EXPECT_EQ(listed[0].status, "failed");
    EXPECT_EQ(listed[0].schedule_id, files.id);
    EXPECT_THAT(list_schedule_runs(app(), "never-ran", 3), IsOkWith(IsEmpty()));
    {
        std::stop_source quit;
        quit.request_stop();
        // While `scope` lives, the calls in this block see a token that has been stopped. The
        // listing then fails as cancelled instead of giving a part of the history.
        const CancellationScope scope(quit.get_token());
        EXPECT_THAT(list_schedule_runs(app(), files.id, 9), FailsWith(cancelled().error().text));
    }

    // As the whole history gives it, cut as a run now keeps it.
    const auto all = history(files);
    const auto a = std::ranges::find(all, "a", &ScheduleRun::id);
    ASSERT_NE(a, all.end());
    EXPECT_THAT(get_schedule_run(app(), files.id, "a"),
                IsOkWith(Field(&ScheduleRun::standard_output, a->standard_output)));
    // 600 KiB on one line go over the limit for a line, so the opened run is shorter than what was
    // handed in for saving.
    EXPECT_LT(a->standard_output.size(), much.size());
    EXPECT_THAT(get_schedule_run(app(), files.id, "b"), IsOkWith(Field(&ScheduleRun::standard_error, stopped)));
    EXPECT_THAT(get_schedule_run(app(), files.id, "gone"), FailsWith("Run not found: gone"));
    // A schedule without any history gives the same error as an unknown run, though listing it
    // succeeds with nothing.
    EXPECT_THAT(get_schedule_run(app(), "never-ran", "a"), FailsWith("Run not found: a"));
}

// A listing passes over the output that opening a run reads, and must list exactly the runs that open, as they open.
TEST_F(ScheduleRuns, TheHistoryListsARunAsOpeningItReadsIt) {
    const ScheduleFiles files = create();
    // The notice lies past the first 64 KiB of its line, so opening the run cuts it off and the
    // listing must not report a quit.
    const std::string cut_line = std::string(70 << 10, 'x') + std::string(stopped_by_quit);
    std::string lines;
    for (int line = 0; line < 20'000; ++line)
        lines += line % 1000 == 0 ? "\\u00e9\\n" : "y\\n";
    // Each pair is stdout, then stderr, as they stand in the JSON. The last four have a fault in
    // stdout: a lone surrogate, a byte that is no UTF-8, a bare tab and an unknown escape. A
    // listing that skipped over stdout unchecked would show them.
    const std::vector<std::pair<std::string, std::string>> outputs = {
        {"", fmt::format("working\\n{}", stopped_by_quit)},
        {lines, fmt::format("{}\\n", stopped_by_quit)},
        {"", cut_line},
        {lines + "\\ud800", ""},
        {"a\xFF", ""},
        {"a\tb", ""},
        {lines + "\\x", ""},
    };
    for (size_t number = 0; number < outputs.size(); ++number) {
        const auto& [output, error] = outputs[number];
        put_file(fmt::format("{}/r{}.json", files.runs_dir(), number),
                 fmt::format(R"({{"endedAt":"e","exitCode":1,"id":"r{}","scheduleId":"","startedAt":"{}",)"
                             R"("status":"failed","stderr":"{}","stdout":"{}"}})",
                             number, number, error, output));
    }
    // A record without stdout does not open, so it must not be listed either.
    put_file(files.runs_dir() + "/r9.json", R"({"endedAt":"e","exitCode":1,"id":"r9","scheduleId":"","startedAt":"9",)"
                                            R"("status":"failed","stderr":""})");

    std::map<std::string, bool> listed;
    for (const ScheduleRunSummary& run : MUST(list_schedule_runs(app(), files.id, 20)))
        listed[run.id] = run.stopped_by_quit;
    std::map<std::string, bool> opened;
    for (const std::string id : {"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r9"}) {
        // A run that fails to open gets no entry, so comparing the maps checks which runs are
        // there as well as their flags.
        if (auto run = get_schedule_run(app(), files.id, id))
            opened[id] = run->standard_error.ends_with(stopped_by_quit);
    }
    EXPECT_EQ(listed, opened);
    // "r1" has a newline after the notice and "r2" has it cut away, so neither counts as stopped
    // by a quit.
    EXPECT_THAT(opened, ElementsAre(Pair("r0", true), Pair("r1", false), Pair("r2", false)));
}

TEST_F(ScheduleRuns, TheHistoryReadsOnlyWhatChangedSinceItWasLastListedAndFollowsEveryChange) {
    const ScheduleFiles files = create();
    const auto ids = [&] {
        std::vector<std::string> listed;
        for (const ScheduleRunSummary& run : MUST(list_schedule_runs(app(), files.id, 9)))
            listed.push_back(run.id + ":" + run.status);
        return listed;
    };
    MUST(save_schedule_run(files, {.id = "a", .started_at = "1", .ended_at = "2026-03-07T14:05:09Z", .status = "x"}));
    MUST(save_schedule_run(files, {.id = "b", .started_at = "2", .ended_at = "2026-03-07T14:05:10Z", .status = "y"}));
    const std::string a = files.runs_dir() + "/20260307T140509Z.json";
    const std::string b = files.runs_dir() + "/20260307T140510Z.json";
    EXPECT_THAT(ids(), ElementsAre("b:y", "a:x"));

    // A record as it was, though its bytes changed, is not read again; one of another size or time is.
    const auto stamp = std::filesystem::last_write_time(a);
    // Blanks of the same length are no record, so "a:x" can come only from what an earlier listing
    // kept. The time has to be put back after the write, which changes it.
    put_file(a, std::string(file_content(a).size(), ' '));
    std::filesystem::last_write_time(a, stamp);
    EXPECT_THAT(ids(), ElementsAre("b:y", "a:x"));
    std::filesystem::remove(a);
    // "yy" makes the file one byte longer, so the change shows in the size even if the time were
    // the same.
    put_file(b, replace_all(file_content(b), R"("y")", R"("yy")"));
    EXPECT_THAT(ids(), ElementsAre("b:yy"));
    EXPECT_THAT(get_schedule_run(app(), files.id, "b"), IsOkWith(Field(&ScheduleRun::status, "yy")));
    EXPECT_THAT(get_schedule_run(app(), files.id, "a"), FailsWith("Run not found: a"));

    // New, gone and half-written records, and an index that cannot be read.
    MUST(save_schedule_run(files, {.id = "c", .started_at = "3", .ended_at = "2026-03-07T14:05:11Z", .status = "z"}));
    put_file(files.runs_dir() + "/half.json", "{");
    std::filesystem::remove(b);
    EXPECT_THAT(ids(), ElementsAre("c:z"));
    // A broken index costs no runs: the listing falls back on the records themselves.
    put_file(files.runs_dir() + "/runs.index", "[{");
    EXPECT_THAT(ids(), ElementsAre("c:z"));
    // The file that was unreadable before is read again now that it has changed. It holds the same
    // id as the record it was copied from, and both are listed, since the listing goes by file.
    put_file(files.runs_dir() + "/half.json", file_content(files.runs_dir() + "/20260307T140511Z.json"));
    EXPECT_THAT(ids(), ElementsAre("c:z", "c:z"));
}

TEST_F(ScheduleRuns, AFiringIsSkippedWhileTheLastStillRuns) {
    const ScheduleFiles files = create("#!/bin/sh\ntouch begun; until [ -e go ]; do sleep 0.01; done");
    const auto first = fire();
    // The second firing may start only once the first script is running, or there would be nothing
    // to skip for.
    ASSERT_TRUE(eventually([] { return platform::exists(home_path("begun")); }));
    // A skipped firing still exits with success and leaves no record, as the single one below
    // shows.
    EXPECT_TRUE(MUST(fire().wait()).success());
    put_file(home_path("go"));
    EXPECT_TRUE(MUST(first.wait()).success());
    EXPECT_THAT(history(files), SizeIs(1));
    // Unlike a run now, a firing leaves last_run unset.
    EXPECT_EQ(MUST(list_schedules(app())).at(0).last_run, std::nullopt);
}

TEST_F(ScheduleRuns, AFiringOfPowerShellGoesToTheRunnerOrFailsVisibly) {
    const ScheduleFiles files = create("Get-Date");
    MUST(fire().wait());
    // With no pwsh to be found, the firing itself writes a failed record, so the failure shows in
    // the history.
    const ScheduleRun run = history(files).at(0);
    EXPECT_EQ(run.status, "failed");
    EXPECT_THAT(run.standard_error, StartsWith("Failed to start pwsh: "));

    // Where cron's PATH does not reach.
    std::filesystem::create_directories(home_path(".local/bin"));
    std::filesystem::rename(install_program("pwsh", R"(printf '%s|' "$@" >called)"), home_path(".local/bin/pwsh"));
    MUST(fire().wait());
    // A firing hands over the runner script with -File, where a run now passes a -Command text.
    EXPECT_EQ(file_content("called"), "-NoProfile|-ExecutionPolicy|Bypass|-File|" + files.runner_script() + '|');
}

/// Runs the rest of its arguments where the system's cron folders are the sandbox's, so that neither sees the other.
constexpr auto isolated = R"sh(exec unshare --mount sh -ec '
mount --bind "$0/spool" /var/spool/cron/crontabs
mount --bind /dev/null /etc/crontab
mount -t tmpfs none /etc/cron.d
mount -t tmpfs none /run
exec "$@"' "${HOME%/home}" "$@")sh";

TEST_F(ScheduleRuns, RealCronFiresWhileKvaroIsClosed) {
    install_program("isolated", isolated);
    std::filesystem::create_directory("spool");
    // Sticky, with full rights for the owner; the group may enter and write but not list, and
    // others have no access.
    std::filesystem::permissions("spool", std::filesystem::perms(01730));
    if (::geteuid() != 0 || !MUST(platform::run({"isolated", {"true"}})).status.success())
        GTEST_SKIP() << "A cron of our own needs root and a mount namespace";
    // Calls to crontab now land in the sandbox's spool. The full path keeps the wrapper from
    // calling itself.
    install_program("crontab", R"(exec isolated /usr/bin/crontab "$@")");

    // Lines of the user's own, which have to stay at the top of the table and keep firing while
    // Kvaro adds and removes its lines.
    const std::string own_lines = fmt::format("HOME={}\nMAILTO=\"\"\n* * * * * touch own-job-ran\n", home_path());
    ASSERT_TRUE(MUST(platform::run({"crontab", {"-"}}, own_lines)).status.success());
    const ScheduleFiles disabled = create(), deleted = create(), live = create();
    MUST(toggle_schedule(app(), disabled.id, false));
    MUST(delete_schedule(app(), deleted.id));
    // Kvaro is closed before cron starts, so whatever fires does so without it.
    kvaro_.reset();

    const auto cron = MUST(platform::Process::start({"isolated", {"/usr/sbin/cron", "-f"}}));
    // Each check opens an app for the length of one expression, just to read the history.
    const auto has_fired = [&] { return !MUST(get_schedule_runs(TestApp().app, live.id, 1)).empty(); };
    // Cron fires on the minute, so the wait may take up to 60 seconds; 100 leaves some room.
    for (int second = 0; second < 100 && !has_fired(); ++second)
        std::this_thread::sleep_for(1s);
    EXPECT_TRUE(eventually([] { return platform::exists(home_path("own-job-ran")); }));

    kvaro_.emplace();
    // The loop ends within about a second of the first firing, well before the next minute could
    // add another.
    EXPECT_THAT(history(live), ElementsAre(Field(&ScheduleRun::standard_output, "fired")));
    EXPECT_THAT(history(disabled), IsEmpty());
    const std::string table = MUST(platform::run({"crontab", {"-l"}})).output;
    EXPECT_THAT(table, StartsWith(own_lines));
    EXPECT_THAT(table, ::testing::Not(HasSubstr(deleted.id)));
}

}  // namespace
}  // namespace kvaro::testing
