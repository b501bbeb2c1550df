/*
 * Tests the throttle with made-up times and the watcher with real changes to files. The throttle
 * decides whether a change is reported at once or held, and the watcher's events carry the path
 * that was given to start_watching.
 */
#include "vault/file_watcher.h"

#include <chrono>
#include <filesystem>

#include "support/matchers.h"
#include "support/sandbox.h"
#include "support/test_app.h"

namespace kvaro {
namespace {

using namespace kvaro::testing;
using namespace ::testing;

// The half second counts from the start too, so the change at 0 is held until 500. The one at 500
// comes just after that report and waits until 1000. By 5000 all has long been quiet, so that
// change is told at once, and the one at 5100 waits until 5500. The flag in each pair says whether
// the change was held.
TEST(ChangeThrottle, ReportsAtMostEachHalfSecondAndAlwaysAfterTheLastChange) {
    using Clock = ChangeThrottle::Clock;
    const Clock::time_point start;
    const auto ms = [&](Clock::time_point time) {
        return static_cast<int>((time - start) / std::chrono::milliseconds(1));
    };
    ChangeThrottle throttle(start);
    // As the watch loop does: it wakes when a held change is due, unless a change comes first.
    std::vector<std::pair<int, bool>> reported;
    const auto wake_until = [&](Clock::time_point time) {
        if (const auto due = throttle.due(); due && *due <= time && throttle.take_due(*due))
            reported.emplace_back(ms(*due), true);
    };
    for (const int time : {0, 499, 500, 510, 900, 1100, 1599, 5000, 5100}) {
        const auto now = start + std::chrono::milliseconds(time);
        wake_until(now);
        if (throttle.admit(now))
            reported.emplace_back(time, false);
    }
    // No more changes come, so this lets out the last one held.
    wake_until(Clock::time_point::max());
    EXPECT_THAT(reported, ElementsAre(Pair(500, true), Pair(1000, true), Pair(1500, true), Pair(2000, true),
                                      Pair(5000, false), Pair(5500, true)));
    EXPECT_EQ(throttle.due(), std::nullopt);
}

TEST(FileWatcher, TellsOfAChangeThatFollowsAToldOneClosely) {
    TestApp kvaro;
    add_watcher_commands(kvaro.commands);
    std::filesystem::create_directory("vault");
    MUST(kvaro.call("start_watching", {{"path", "vault"}}));
    for (const char* note : {"vault/a.md", "vault/b.md"}) {
        put_file(note, "text");
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(kvaro.events.next("files:changed"), Json("vault")) << note;
        // The second note follows within the half second after the first report, so it is held but
        // must not be dropped.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << note;
    }
}

TEST(FileWatcher, WatchesTheLastFolderThatCouldBeWatched) {
    TestApp kvaro;
    add_watcher_commands(kvaro.commands);
    const auto change_both = [] {
        put_file("first/note.md", "text");
        put_file("second/.git/index", "text");
    };
    const auto next_events = [&] {
        Json::Array events;
        // Both folders change on each try, so an event from the wrong one would show up.
        EXPECT_TRUE(eventually([&] {
            change_both();
            events = kvaro.events.take_all("files:changed");
            return !events.empty();
        }));
        return events;
    };
    change_both();

    // Stopping is no error when nothing is being watched.
    MUST(kvaro.call("stop_watching"));
    MUST(kvaro.call("start_watching", {{"path", "first"}}));
    EXPECT_THAT(kvaro.call("start_watching", {{"path", "missing"}}),
                FailsWith("Failed to watch path: No such file or directory (os error 2)"));
    // The failed start must leave the earlier watch running.
    EXPECT_THAT(next_events(), Each(Json("first")));

    MUST(kvaro.call("start_watching", {{"path", "second/"}}));
    // Drops what the first watch had still queued.
    kvaro.events.take_all("files:changed");
    EXPECT_THAT(next_events(), Each(Json("second/")));
}

}  // namespace
}  // namespace kvaro
