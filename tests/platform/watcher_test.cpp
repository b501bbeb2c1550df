/*
 * Drives a watcher over a real folder tree and compares the changes it reports, in order, with
 * what the test did to the files. Each test prepares its files, starts the watch, makes changes,
 * and then collects them up to a marker folder of its own. Following a folder is proved by saving
 * a probe file there, since a folder without a watch would stay silent.
 */
#include "platform/watcher.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/files.h"
#include "support/matchers.h"
#include "support/sandbox.h"

namespace kvaro::platform {

// GoogleTest finds this through the namespace of Change, so it has to stay outside the unnamed
// namespace below.
void PrintTo(const Change& change, std::ostream* out) {
    *out << "kind " << std::to_underlying(change.kind) << " at " << change.path;
}

namespace {

namespace fs = std::filesystem;
using namespace kvaro::testing;
using namespace ::testing;
using enum ChangeKind;

class WatcherTest : public Test {
protected:
    WatcherTest() { put_file("vault/old/note.md", "text"); }

    void start() { MUST(watcher_.watch("vault")); }

    /// All that has happened so far: changes come in order, so a marker shows where they end.
    std::vector<Change> changes() {
        // The number makes every marker new: creating a folder that exists would cause no change,
        // and the loop below would wait for one.
        const Change marker{Created, fmt::format("vault/marker {}", ++markers_)};
        fs::create_directory(marker.path);
        std::vector<Change> seen;
        for (Change change; (change = MUST(watcher_.next())) != marker;)
            seen.push_back(change);
        return seen;
    }

    void expect_followed(const std::string& folder) {
        put_file(folder + "/probe.md", "text");
        // Exactly once, so a folder watched twice fails as well as one not watched.
        EXPECT_THAT(changes(), Contains(Change{Saved, folder + "/probe.md"}).Times(1));
    }

    Watcher watcher_ = MUST(Watcher::create());
    int markers_ = 0;
};

TEST_F(WatcherTest, NamesEachChangeAndIgnoresReads) {
    const std::string note = "vault/old/note.md";
    start();

    file_content(note);
    // Opened for writing and closed without a write, which must not count as a save.
    std::ofstream(note, std::ios::app).close();
    EXPECT_THAT(changes(), IsEmpty());

    // The flush makes the written text visible as Touched; only the close makes it Saved.
    std::ofstream writer(note, std::ios::app);
    writer << "more" << std::flush;
    EXPECT_THAT(changes(), ElementsAre(Change{Touched, note}));
    writer.close();
    EXPECT_THAT(changes(), ElementsAre(Change{Saved, note}));

    MUST(save_file(note, "ours"));
    EXPECT_THAT(changes(), ElementsAre(Change{Saved, note}));

    fs::rename(note, "vault/moved.md");
    fs::remove("vault/moved.md");
    EXPECT_THAT(changes(), ElementsAre(Change{Removed, note}, Change{MovedIn, "vault/moved.md"},
                                       Change{Removed, "vault/moved.md"}));
}

TEST_F(WatcherTest, WaitsForAChangeOnlyAsLongAsItIsTold) {
    start();
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(MUST(watcher_.next_within(std::chrono::milliseconds(100))), std::nullopt);
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(100));
    fs::create_directory("vault/new");
    EXPECT_EQ(MUST(watcher_.next_within(std::chrono::seconds(10))), (Change{Created, "vault/new"}));
}

TEST_F(WatcherTest, FollowsFoldersAsTheyComeMoveAndGo) {
    put_file("outside/deep/note.md");
    start();

    fs::rename("outside", "vault/arrived");
    EXPECT_THAT(changes(), Contains(Change{Created, "vault/arrived/deep/note.md"}));
    expect_followed("vault/arrived/deep");

    // The move lands in a folder that has no watch yet.
    fs::create_directory("vault/new");
    fs::rename("vault/old", "vault/new/old");
    // Reads up to a marker first, so that the watcher has dealt with the move before the probe is
    // written.
    changes();
    expect_followed("vault/new/old");

    fs::rename("vault/arrived", "left");
    // The folder keeps its identity when it moves out, so a watch left on it would still report
    // this file.
    put_file("left/deep/later.md", "text");
    EXPECT_THAT(changes(), ElementsAre(Change{Removed, "vault/arrived"}));
}

TEST_F(WatcherTest, FollowsLinksButNotRoundALoop) {
    fs::create_directory("elsewhere");
    fs::create_symlink("../elsewhere", "vault/linked");
    // Leads from vault/old back to vault, so following links blindly would never end. "alias" is a
    // second way to the same folder, and "self" leads nowhere.
    fs::create_symlink("..", "vault/old/up");
    fs::create_symlink("old", "vault/alias");
    fs::create_symlink("self", "vault/self");
    start();
    expect_followed("vault/linked");

    fs::remove("vault/alias");
    // Removing the alias must not take away the watch of the folder it pointed to.
    expect_followed("vault/old");
}

TEST_F(WatcherTest, ReportsAnOverflowAndFindsTheFoldersItMissed) {
    int queue_size = 0;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queue_size;
    start();
    // Each round has two renames of two events each. With a queue of 16384 the loop runs 4097
    // times and causes 16388 events, none of them read meanwhile, so the queue must overflow.
    for (int events = 0; events <= queue_size; events += 4) {
        fs::rename("vault/old/note.md", "vault/old/other.md");
        fs::rename("vault/old/other.md", "vault/old/note.md");
    }
    // Made when the queue is already full, so its own event is lost and only a fresh look at the
    // tree can find it.
    fs::create_directory("vault/missed");

    while (MUST(watcher_.next()) != Change{Unknown, "vault"}) {
    }
    expect_followed("vault/missed");
}

}  // namespace
}  // namespace kvaro::platform
