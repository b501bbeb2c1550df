/*
 * Plays many rounds against one running driver and compares what its process holds in /proc before
 * and after, then checks that an idle program stays asleep. expect_no_leak takes the first count
 * after one answered call, runs the rounds and waits for the counts to fall back. Whatever a round
 * starts must therefore be finished or stopped by the last round.
 */
#include <array>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/driver.h"
#include "support/matchers.h"
#include "support/sandbox.h"

namespace kvaro::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path proc_folder(const Driver& driver) {
    return fmt::format("/proc/{}", driver.process_id());
}

/// The lines of a process's or a thread's file that hold `word`. None if it has ended meanwhile.
std::string lines_with(std::string_view word, const fs::path& file) {
    std::ifstream stream(file);
    std::string found;
    for (std::string line; std::getline(stream, line);) {
        // An empty word matches every line, which activity uses to take a whole file.
        if (line.contains(word))
            found += line + '\n';
    }
    return found;
}

/// What a process holds. Children count until they are reaped.
struct Holdings {
    std::ptrdiff_t descriptors = 0;
    std::ptrdiff_t threads = 0;
    std::ptrdiff_t children = 0;

    static Holdings of(const Driver& driver) {
        const auto count = [&](const char* name) {
            return std::distance(fs::directory_iterator(proc_folder(driver) / name), {});
        };
        Holdings holdings{.descriptors = count("fd"), .threads = count("task")};
        // The whole line is compared, so process 12 is not taken for the parent in "PPid:\t123".
        // Entries of /proc that are not processes have no such line and add nothing.
        const std::string parent = fmt::format("PPid:\t{}\n", driver.process_id());
        for (const auto& process : fs::directory_iterator("/proc"))
            holdings.children += lines_with("PPid:", process.path() / "status") == parent;
        return holdings;
    }

    bool is_within(const Holdings& limit) const {
        // Each count has its own limit, so fewer threads cannot make up for an extra descriptor.
        return descriptors <= limit.descriptors && threads <= limit.threads && children <= limit.children;
    }

    std::string describe() const {
        return fmt::format("{} descriptors, {} threads, {} children", descriptors, threads, children);
    }
};

void expect_no_leak(Driver& driver, int rounds, FunctionRef<void(int round)> play) {
    MUST(driver.call("get_app_version"));  // Start-up is over.
    const Holdings before = Holdings::of(driver);
    for (int round = 0; round < rounds; ++round)
        play(round);
    // Threads and children may still be ending after the last reply, so the counts are taken again
    // until they fit.
    EXPECT_TRUE(eventually([&] { return Holdings::of(driver).is_within(before); }))
        << "before: " << before.describe() << "; after: " << Holdings::of(driver).describe();
}

TEST(Endurance, ChatTurnsLeakNothingHoweverTheyEnd) {
    // Each program reads one line and then answers, kills itself or hangs. With exec the sleep
    // takes the shell's place, so no separate sleep process is left when the shell is stopped.
    install_program("claude", R"sh(read -r message
case $message in
*answer*) echo '{"type":"result"}' ;;
*crash*) echo "It broke" >&2; kill -KILL $$ ;;
*stall*) exec sleep 600 ;;
esac)sh");
    constexpr std::array messages{"answer", "crash", "stall"};
    constexpr int turns_at_once = 10;

    Driver driver;
    expect_no_leak(driver, 1000 / turns_at_once, [&](int round) {
        std::vector<Driver::RequestId> starts;
        std::vector<Driver::RequestId> requests;
        // All the starts are sent before any is awaited, so the ten sessions overlap.
        for (int turn = 0; turn < turns_at_once; ++turn)
            starts.push_back(driver.send("start_chat", {{"workspace", home_path()}}));
        for (int turn = 0; turn < turns_at_once; ++turn) {
            const Json session = MUST(json::parse(MUST(driver.await(starts[turn]))));
            // Shifts the endings by one each round: turn 0 answers in round 0, crashes in round 1
            // and stalls in round 2.
            const std::string_view message = messages[(round + turn) % messages.size()];
            requests.push_back(
                driver.send("send_message", {{"sessionId", session}, {"message", message}, {"closeStdin", false}}));
            if (message == "stall")
                requests.push_back(driver.send("cancel_chat", {{"sessionId", session}}));
        }
        for (const auto request : requests)
            MUST(driver.await(request));
        // However a turn ends, it must report so once; waiting for all ten keeps rounds from
        // running into each other.
        for (int turn = 0; turn < turns_at_once; ++turn)
            driver.next_event("chat:done");
    });
}

TEST(Endurance, WatcherRestartsLeakNothing) {
    put_file("vault/folder/note.md");
    Driver driver;
    // Most rounds start a watcher over one that is still running. Round 5 of every ten fails to
    // start on a missing folder, and round 9 stops both kinds. The last round is 999, so nothing
    // is left running when the count is taken; another number of rounds must also end on a 9.
    expect_no_leak(driver, 1000, [&](int round) {
        if (round % 2 == 0)
            MUST(driver.call("start_watching", {{"path", sandbox_path("vault")}}));
        else
            MUST(driver.call("start_gdrive_watcher", {{"rootFolderId", "root"}}));
        if (round % 10 == 0)
            MUST(driver.call("start_watching", {{"path", sandbox_path("vault/folder")}}));
        if (round % 10 == 5) {
            EXPECT_FALSE(driver.call("start_watching", {{"path", sandbox_path("missing")}}));
        }
        if (round % 10 == 9) {
            MUST(driver.call("stop_watching"));
            MUST(driver.call("stop_gdrive_watcher"));
        }
    });
}

/// Changes whenever any thread wakes, or runs without ever sleeping.
std::string activity(const Driver& driver) {
    std::string all;
    // The word matches both the voluntary and the nonvoluntary switch counts. The stat file adds
    // processor time, which grows even in a thread that never gives way.
    for (const auto& thread : fs::directory_iterator(proc_folder(driver) / "task"))
        all += lines_with("ctxt_switches", thread.path() / "status") + lines_with("", thread.path() / "stat");
    return all;
}

TEST(Endurance, AnIdleProgramNeverWakes) {
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP() << "ThreadSanitizer has a thread of its own that wakes";
#endif
    put_file("vault/note.md");
    Driver driver;
    MUST(driver.call("start_watching", {{"path", sandbox_path("vault")}}));
    MUST(driver.call("start_gdrive_watcher", {{"rootFolderId", "root"}}));
    // Gives the watcher something to do, so the test also covers falling asleep again after work.
    put_file("vault/note.md", "changed");

    // One unchanged stretch of 2.5 seconds is enough, so work still under way only causes another
    // try. A thread that wakes more often than that changes every stretch and fails the test.
    EXPECT_TRUE(eventually([&] {
        const std::string before = activity(driver);
        std::this_thread::sleep_for(2500ms);
        return activity(driver) == before;
    })) << activity(driver);
}

}  // namespace
}  // namespace kvaro::testing
