/*
 * Runs real shells and small system tools as children in a sandboxed folder and checks what comes
 * back from them. Some tests run a command to its end and compare output, error and exit status
 * together; others hold a live process and read, write, wait or kill while it runs; the rest cover
 * detached programs and the search along PATH. Scripts often report through files with relative
 * names, for which the test polls before it acts. Several tests close by asserting that the test
 * process has no child at all, so a child that one of them leaves behind can also fail a later
 * one.
 */
#include "platform/process.h"

#include <csignal>
#include <filesystem>

#include <fcntl.h>
#include <sys/wait.h>

#include "base/cancellation.h"
#include "base/text.h"
#include "platform/files.h"
#include "platform/linux/descriptor.h"
#include "support/matchers.h"
#include "support/sandbox.h"

namespace kvaro::platform {
namespace {

using namespace kvaro::testing;
using namespace std::literals;
using ::testing::ElementsAre;
using ::testing::Not;

constexpr Streams all_piped{Stream::Pipe, Stream::Pipe, Stream::Pipe};

Command shell(const std::string& script) {
    return {"sh", {"-c", script}};
}

// True while the test process has a child, running or ended but not reaped. waitid then returns 0,
// at once because of WNOHANG, and it fails with ECHILD when there is none. WNOWAIT leaves an ended
// child in place, so asking never takes its status from the code that has to reap it.
bool has_children() {
    siginfo_t info{};
    return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

// The argument after the script becomes $0, and its "$b" must come back unexpanded.
// ${DROPPED-gone} yields "gone" only when the variable is unset, so an empty value would not pass
// for a removed one. The leading cat adds nothing to the output: without input, the child reads an
// immediate end.
TEST(Run, PassesArgumentsFolderAndEnvironment) {
    set_environment("KEPT", "kept");
    set_environment("DROPPED", "here");
    const auto result = MUST(run({
        .program = "sh",
        .arguments = {"-c", R"(cat; echo "$0|$KEPT|$HOME|${DROPPED-gone}"; pwd >&2; exit 3)", "a $b"},
        .working_dir = "tmp",
        .environment = {{"HOME", "changed"}, {"DROPPED", std::nullopt}},
    }));
    EXPECT_EQ(result.output, "a $b|kept|changed|gone\n");
    EXPECT_EQ(result.error, sandbox_path("tmp") + "\n");
    EXPECT_EQ(result.status, ExitStatus{.code = 3});
}

// Both amounts exceed the 64 KiB a Linux pipe holds by default. The shell fills its error pipe
// before cat reads any input, so run must drain errors while its own write is stuck, and later
// read output while still writing. Doing these one after another would hang.
TEST(Run, FullPipesNeverDeadlock) {
    const std::string input(3'000'000, 'x');
    const auto result = MUST(run(shell("head -c 500000 /dev/zero >&2; cat"), input));
    // Compared inside EXPECT_TRUE, so a failure does not print three million characters twice.
    EXPECT_TRUE(result.output == input);
    EXPECT_EQ(result.error.size(), 500'000);
    // true ends without reading its input. The write that breaks off must not turn a successful
    // run into an error.
    EXPECT_TRUE(MUST(run({"true"}, input)).status.success());
}

// The three ways to start must refuse a command with the same text. The s suffix keeps the NUL
// inside the strings; a plain literal would end at "a" and start normally.
TEST(Run, WhatCannotStartFailsAtTheStart) {
    const std::pair<Command, std::errc> cases[] = {
        {{"no-such-program"}, std::errc::no_such_file_or_directory},
        {{put_file("not-executable")}, std::errc::permission_denied},
        {{.program = "true", .working_dir = "missing"}, std::errc::no_such_file_or_directory},
        {{"true", {"a\0b"s}}, std::errc::invalid_argument},
        {{.program = "true", .environment = {{"A", "a\0b"s}}}, std::errc::invalid_argument},
    };
    for (const auto& [command, code] : cases) {
        const auto result = run(command);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().code, code);
        EXPECT_THAT(start_detached(command), FailsWith(result.error().text));
        EXPECT_THAT(start_detached_watching(command, 1s), FailsWith(result.error().text));
    }
    EXPECT_FALSE(has_children());
}

TEST(Run, ChildrenInheritNeitherSignalSettingsNorDescriptors) {
    prepare_process();
    // A signal mask belongs to a thread and passes to what it starts, so the blocking is done in a
    // thread that ends here and leaves the other tests alone. With SIGPIPE still blocked or
    // ignored in the child, the shell would outlive its own kill and report code 0 instead of the
    // signal.
    std::jthread([] {
        sigset_t all;
        ::sigfillset(&all);
        ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
        EXPECT_EQ(run(shell("kill -PIPE $$")).value().status, ExitStatus{.signal = SIGPIPE});
    }).join();

    // F_DUPFD takes the lowest free number from 50 up and leaves close-on-exec off, so a plain
    // fork and exec would hand this descriptor to the child.
    const Descriptor leaky(::fcntl(STDERR_FILENO, F_DUPFD, 50));
    EXPECT_FALSE(MUST(run(shell(fmt::format("test -e /dev/fd/{}", leaky.get())))).status.success());
}

TEST(Run, WhenInterruptedAsksFirstAndThenKills) {
    auto worker = start_worker([] {
        // The shell notes the TERM signal and loops on, so only a kill can end it. Its sleep runs
        // in the background because a shell runs a trap at once during wait, but only after a
        // foreground command has ended.
        EXPECT_EQ(run(shell("trap ': > asked' TERM; : > ready; while :; do sleep 600 & wait; done")).error(),
                  cancelled().error());
    });
    // The script writes "ready" after setting its trap. Stopping any earlier could end the shell
    // before it is able to note the request.
    ASSERT_TRUE(eventually([] { return exists("ready"); }));
    // Assigning an empty jthread asks the old one to stop and joins it, so run has returned before
    // the files and children are checked.
    worker = {};
    EXPECT_TRUE(exists("asked"));
    EXPECT_FALSE(has_children());
}

TEST(Process, ConversesLineByLine) {
    Process cat = MUST(Process::start({"cat"}, all_piped));
    const std::string long_line(100'000, 'x');
    MUST(cat.write_input("one\r\n\n"));
    EXPECT_EQ(MUST(cat.read_line(Channel::Output)), "one");
    // An empty line is an empty string, while the end of the output is nullopt.
    EXPECT_EQ(MUST(cat.read_line(Channel::Output)), "");
    // cat runs on while its input is open, so this wait has to time out.
    EXPECT_EQ(MUST(cat.wait_for(1ms)), std::nullopt);

    // The line is longer than a pipe usually holds, so the write can depend on someone reading
    // cat's output at the same time. Closing the input afterwards is what lets cat end and the
    // reads below reach nullopt.
    const std::jthread writer([&] {
        EXPECT_THAT(cat.write_input(long_line + "\nlast"), IsOk());
        cat.close_input();
    });
    EXPECT_EQ(MUST(cat.read_line(Channel::Output)), long_line);
    // A last line without a newline still counts as a line.
    EXPECT_EQ(MUST(cat.read_line(Channel::Output)), "last");
    EXPECT_EQ(MUST(cat.read_line(Channel::Output)), std::nullopt);
    EXPECT_TRUE(MUST(cat.wait()).success());
    // The status stays available after wait has already reaped the child.
    EXPECT_EQ(cat.try_wait(), ExitStatus{.code = 0});
}

// The limit is 5 characters. "12345" fits although its CR and LF arrive in separate reads, and
// "123456" fails. A line that fails is consumed up to its end, so the next call begins at "next".
// The 200000 zero bytes take many reads but must give one failure, not one for each read.
TEST(Process, ALineTooLongFailsAndReadingGoesOnAfterIt) {
    Process process =
        MUST(Process::start(shell(R"(printf 12345; sleep 0.1; printf '\r'; sleep 0.1; printf '\n123456\nnext\n'; )"
                                  R"(head -c 200000 /dev/zero; printf '\nlast')"),
                            all_piped));
    const auto too_long = [&] { return process.read_line(Channel::Output, 5).error().code; };
    // Its CRLF, which comes apart, does not make the first too long.
    EXPECT_EQ(MUST(process.read_line(Channel::Output, 5)), "12345");
    EXPECT_EQ(too_long(), std::errc::message_size);
    EXPECT_EQ(MUST(process.read_line(Channel::Output, 5)), "next");
    EXPECT_EQ(too_long(), std::errc::message_size);
    EXPECT_EQ(MUST(process.read_line(Channel::Output, 5)), "last");
    EXPECT_EQ(MUST(process.read_line(Channel::Output, 5)), std::nullopt);
}

TEST(Process, LinesTooLongComeCutWithWhatWasLeftOutCounted) {
    // The long one spans many reads, and its CR comes in a read of its own; so does that of one just short enough,
    // which its end does not make too long.
    const auto script =
        R"(printf 'ab\r\nabc\r\nabcd\r\ncdefgh\r\n'; printf xyz; sleep 0.1; printf '\r'; sleep 0.1; echo; )"
        R"(head -c 200000 /dev/zero | tr '\0' x; sleep 0.1; printf '\r'; )"
        R"(sleep 0.1; echo; sleep 0.1; echo ij >&2; sleep 0.1; printf end)";
    for (const bool keeps_ends : {false, true}) {
        SCOPED_TRACE(keeps_ends);
        Process process = MUST(Process::start(shell(script), all_piped));
        std::vector<std::string> lines;
        MUST(process.read_lines(
            [&](Channel channel, std::string line) {
                lines.push_back((channel == Channel::Output ? "1 " : "2 ") + line);
            },
            {.longest = 3, .keeps_ends = keeps_ends}));
        // The limit of 3 covers the text without its line end. "abcd" becomes "abc" with 1 byte
        // left out, "cdefgh" loses 3, and the 200000 x lose 199997. A kept end follows the note
        // about the cut. The last line has no end in either round, as none was written.
        const std::string end = keeps_ends ? "\r\n" : "";
        EXPECT_THAT(
            lines, ElementsAre("1 ab" + end, "1 abc" + end, "1 abc[… 1 byte left out]" + end,
                               "1 cde[… 3 bytes left out]" + end, "1 xyz" + end, "1 xxx[… 199997 bytes left out]" + end,
                               "2 ij" + (keeps_ends ? "\n"s : ""), "1 end"));
    }
    // Reading single lines cuts in the same way: "abcdef" at 2 keeps "ab" and counts 4 bytes.
    Process process = MUST(Process::start(shell("printf 'abcdef\\nab'"), all_piped));
    EXPECT_EQ(MUST(process.read_cut_line(Channel::Output, 2)), "ab[… 4 bytes left out]");
    EXPECT_EQ(MUST(process.read_cut_line(Channel::Output, 2)), "ab");
    EXPECT_EQ(MUST(process.read_cut_line(Channel::Output, 2)), std::nullopt);
}

TEST(Process, ReadingLinesEndsSoonAfterTheChildAndLeavesWhatItStartedAlone) {
    const auto started = std::chrono::steady_clock::now();
    // The sleeper inherits both pipes and holds them open for a minute after the shell has gone.
    // Reading until the pipes close would therefore take 60 seconds instead of ending soon after
    // the child.
    Process process = MUST(Process::start(shell("sleep 60 & echo $!; echo oops >&2"), all_piped));
    std::vector<std::string> lines;
    MUST(process.read_lines([&](Channel, std::string line) { lines.push_back(std::move(line)); }, {},
                            Leftovers::LeftAlone));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10 * leftover_grace);
    ASSERT_EQ(lines.size(), 2);
    const int leftover = std::stoi(lines[0]);
    // Waits well past the grace period, so that a belated kill of the leftover would show.
    std::this_thread::sleep_for(2 * leftover_grace);
    // The state letter follows the bracketed program name in stat; S is a process asleep, which a
    // zombie is not.
    EXPECT_TRUE(read_file(fmt::format("/proc/{}/stat", leftover)).value_or("").contains(") S "));
    ::kill(leftover, SIGKILL);
}

TEST(Process, LeftoversEndWithTheChildOnlyWhileTheyHoldItsOutput) {
    // One that has ended may linger as a zombie until the system reaps it.
    const auto is_running = [](int id) {
        const auto status = read_file(fmt::format("/proc/{}/stat", id));
        return status && !status->contains(") Z ");
    };
    for (const bool holds : {true, false}) {
        SCOPED_TRACE(holds);
        // In the second round the sleeper closes its output and error, so it does not keep the
        // pipes open and must survive.
        Process process =
            MUST(Process::start(shell(holds ? "sleep 600 & echo $!" : "sleep 600 >&- 2>&- & echo $!"), all_piped));
        int leftover = 0;
        {
            // Lives in an inner block: leaving it stops and joins the thread before the leftover
            // is judged.
            const std::jthread undertaker = end_leftovers_after_exit(process);
            leftover = std::stoi(MUST(process.read_line(Channel::Output)).value_or(""));
            // When the sleeper holds the output, this end can only arrive once the sleeper is
            // gone.
            EXPECT_EQ(MUST(process.read_line(Channel::Output)), std::nullopt);
        }
        std::this_thread::sleep_for(2 * leftover_grace);
        EXPECT_EQ(is_running(leftover), !holds);
        if (is_running(leftover))
            ::kill(leftover, SIGKILL);
    }
}

TEST(Process, TradesMessagesEndedByNulOnDescriptorsThreeAndFour) {
    const Descriptor leaky(::fcntl(STDERR_FILENO, F_DUPFD, 50));
    const std::string script = fmt::format(R"(
held=; for fd in 0 1 2 3 4 5 {}; do test -e /dev/fd/$fd && held="$held $fd"; done; printf '%s\0' "$held" >&4
for turn in 1 2; do IFS= read -r -d '' message <&3; printf '<%s>\0' "$message" >&4; done
printf 'cut short' >&4)",
                                           leaky.get());
    // The script needs bash, as read -d '' is no part of the plain shell language. It first lists
    // the descriptors it finds open, which must be 0 to 4 and not the leaky one, then answers two
    // messages in angle brackets and ends on text without a NUL.
    auto [child, pipe] = MUST(Process::start_with_message_pipe({"bash", {"-c", script}}));
    EXPECT_THAT(pipe.receive(), IsOkWith(" 0 1 2 3 4"));
    // The child is waiting for its first message, so nothing can come yet.
    EXPECT_EQ(pipe.receive(20ms).error().code, std::errc::timed_out);
    // NUL marks the end of a message, so one inside would split it in two.
    EXPECT_THAT(pipe.send("a\0b"sv, 1s), FailsWith("A message cannot hold a NUL byte"));
    // An empty message is still a message: it comes back as "<>" and uses up the first of the
    // child's two turns.
    MUST(pipe.send("", 1s));
    const std::string large(200'000, 'x');
    MUST(pipe.send("\u00e9 " + large, 1s));
    EXPECT_THAT(pipe.receive(), IsOkWith("<>"));
    EXPECT_THAT(pipe.receive(), IsOkWith("<\u00e9 " + large + ">"));
    // "cut short" never got its NUL, so it is not handed out as a message; the end is reported
    // instead, and again on each further call.
    EXPECT_THAT(pipe.receive(), IsOkWith(std::nullopt));
    EXPECT_THAT(pipe.receive(), IsOkWith(std::nullopt));
    EXPECT_TRUE(MUST(child.wait()).success());
    EXPECT_THAT(pipe.send("late", 1s), Not(IsOk()));
}

TEST(Process, DrainsBothChannelsFromOneThread) {
    // seq writes 288894 bytes of errors between the two outputs, more than a pipe holds by
    // default. The shell only reaches "b" if errors are drained while the output is silent.
    Process process = MUST(Process::start(shell("echo a; seq 50000 >&2; printf b"), all_piped));
    std::map<Channel, std::vector<std::string>> lines;
    MUST(process.read_lines([&](Channel channel, std::string line) { lines[channel].push_back(std::move(line)); }));
    EXPECT_THAT(lines[Channel::Output], ElementsAre("a", "b"));
    EXPECT_EQ(lines[Channel::Error].size(), 50'000);
}

TEST(Process, KillReachesTheGroupEvenAfterItsLeaderHasEnded) {
    // The shell is the group's leader and ends at once, but the group lives on as long as the
    // sleeper is in it.
    Process process = MUST(Process::start(shell("sleep 600 &"), all_piped));
    MUST(process.wait());
    process.kill();
    // The output only ends once the sleeper, which holds it open, is gone.
    EXPECT_EQ(MUST(process.read_line(Channel::Output)), std::nullopt);
}

TEST(Process, EveryWaitEndsOnStopAndDestructionLeavesNoChild) {
    {
        // sleep neither writes nor reads, so each wait below blocks until it is stopped. The 2 MiB
        // write is larger than the pipe and stalls too. The workers are declared after the
        // process, so they are stopped and joined before it is destroyed.
        Process process = MUST(Process::start({"sleep", {"600"}}, all_piped));
        const auto was_cancelled = FailsWith(cancelled().error().text);
        const std::jthread waiters[] = {
            start_worker([&] { EXPECT_THAT(process.wait(), was_cancelled); }),
            start_worker([&] { EXPECT_THAT(process.wait_for(600s), was_cancelled); }),
            start_worker([&] { EXPECT_THAT(process.read_line(Channel::Error), was_cancelled); }),
            start_worker([&] { EXPECT_THAT(process.write_input(std::string(2 << 20, 'x')), was_cancelled); }),
        };
    }
    EXPECT_FALSE(has_children());
}

TEST(Process, ADetachedProgramIsNoChildOfOurs) {
    MUST(start_detached(shell(": > ran")));
    // Asked at once, without polling: no child may be left by the time start_detached returns.
    EXPECT_FALSE(has_children());
    EXPECT_TRUE(eventually([] { return exists("ran"); }));
}

// A detached program is no child of the test, so wait calls cannot tell its state and /proc has
// to.
bool is_running(int id) {
    const auto status = read_file(fmt::format("/proc/{}/stat", id));
    return status && !status->contains(") Z ");
}

TEST(Process, ADetachedProgramWatchedTellsOnlyAnEndWithinTheWatch) {
    // Covers the four watches below. Each may last 5 seconds, so staying under 4 in total shows
    // that none ran to its limit.
    const auto started = std::chrono::steady_clock::now();
    const auto failed = MUST(start_detached_watching(shell("echo first; echo 'last words' >&2; exit 3"), 5s));
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->status, ExitStatus{.code = 3});
    EXPECT_EQ(failed->output, "first\nlast words\n");
    // Much more than is kept, and more than a pipe holds: the last whole lines stay.
    const auto talkative = MUST(start_detached_watching(shell("seq 100000; exit 1"), 5s));
    ASSERT_TRUE(talkative);
    EXPECT_LE(talkative->output.size(), 4096);
    const auto kept = lines(talkative->output);
    ASSERT_FALSE(kept.empty());
    // The kept lines must be consecutive and whole. If the first is 99319 and there are 682, then
    // 99319 + 682 - 1 = 100000; a first line cut in its middle would break the sum.
    EXPECT_EQ(std::stoi(std::string(kept.front())) + static_cast<int>(kept.size()) - 1, 100000);
    EXPECT_EQ(kept.back(), "100000");
    EXPECT_THAT(MUST(start_detached_watching(shell("kill -9 $$"), 5s)),
                ::testing::Optional(::testing::Field(&EarlyEnd::status, ExitStatus{.signal = SIGKILL})));
    // What it leaves running may hold the output for ever.
    const auto handed_over = MUST(start_detached_watching(shell("sleep 600 & echo $! > left"), 5s));
    ASSERT_TRUE(handed_over);
    EXPECT_TRUE(handed_over->status.success());
    EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);
    ::kill(std::stoi(file_content("left")), SIGKILL);
    EXPECT_FALSE(has_children());
}

TEST(Process, ADetachedProgramThatRunsOnIsLeftAloneByTheWatchAndByAStop) {
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped);
        // Otherwise the second round would find the first round's file and stop the watch before
        // its own program had started.
        std::filesystem::remove("pid");
        // It writes on after we have stopped reading, which must not end it.
        const auto program = shell("echo $$ > pid; sleep 1; while :; do echo on; echo on >&2; sleep 0.1; done");
        const auto started = std::chrono::steady_clock::now();
        if (stopped) {
            const std::jthread watcher = start_worker(
                [&] { EXPECT_THAT(start_detached_watching(program, 600s), FailsWith(cancelled().error().text)); });
            ASSERT_TRUE(eventually([] { return exists("pid"); }));
        } else {
            EXPECT_EQ(MUST(start_detached_watching(program, 300ms)), std::nullopt);
        }
        EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
        EXPECT_FALSE(has_children());
        const int id = std::stoi(file_content("pid"));
        // The program begins to write one second after its start, so this leaves time for several
        // writes with nobody reading.
        std::this_thread::sleep_for(1500ms);
        EXPECT_TRUE(is_running(id));
        ::kill(id, SIGKILL);
    }
}

TEST(FindProgram, TakesOnlyExecutableFilesInAbsoluteFolders) {
    const auto program = install_program("tool", "echo found");
    MUST(save_file("tool", "", Access::Program));
    put_file("plain/tool");
    put_file("folder/tool/file");
    // The empty entry and "." both mean the working folder, which holds an executable "tool", and
    // "bin" is relative. "plain" has a file that is not executable and "folder" a directory of
    // that name.
    const std::string decoys = fmt::format(":.:bin:{}:{}", sandbox_path("plain"), sandbox_path("folder"));
    set_environment("PATH", decoys);
    EXPECT_EQ(find_program("tool"), std::nullopt);

    // The test's own PATH still has only the decoys, so both calls must search the PATH of the
    // environment they are given.
    const Environment wider{{"PATH", decoys + ":" + sandbox_path("bin")}};
    EXPECT_EQ(find_program("tool", wider), program);
    EXPECT_EQ(MUST(run({.program = "tool", .environment = wider})).output, "found\n");
}

}  // namespace
}  // namespace kvaro::platform
