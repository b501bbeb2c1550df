#include "vault/file_watcher.h"

#include "support/matchers.h"
#include "support/sandbox.h"
#include "support/test_app.h"

namespace kvaro {
namespace {

using namespace kvaro::testing;
using namespace ::testing;

TEST(ChangeThrottle, MeasuresHalfASecondFromTheLastAdmittedChange) {
    const ChangeThrottle::Clock::time_point start;
    ChangeThrottle throttle(start);
    std::vector<int> admitted;
    for (const int time : {0, 499, 500, 510, 900, 1100, 1599, 5000}) {
        if (throttle.admit(start + std::chrono::milliseconds(time)))
            admitted.push_back(time);
    }
    EXPECT_THAT(admitted, ElementsAre(500, 1100, 5000));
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
        EXPECT_TRUE(eventually([&] {
            change_both();
            events = kvaro.events.take_all("files:changed");
            return !events.empty();
        }));
        return events;
    };
    change_both();

    MUST(kvaro.call("stop_watching"));
    MUST(kvaro.call("start_watching", {{"path", "first"}}));
    EXPECT_THAT(kvaro.call("start_watching", {{"path", "missing"}}),
                FailsWith("Failed to watch path: No such file or directory (os error 2)"));
    EXPECT_THAT(next_events(), Each(Json("first")));

    MUST(kvaro.call("start_watching", {{"path", "second/"}}));
    kvaro.events.take_all("files:changed");
    EXPECT_THAT(next_events(), Each(Json("second/")));
}

}  // namespace
}  // namespace kvaro
