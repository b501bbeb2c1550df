#include "google/drive_watcher.h"

#include <filesystem>

#include "platform/files.h"
#include "support/matchers.h"
#include "support/sandbox.h"
#include "support/test_app.h"

namespace kvaro {
namespace {

using namespace kvaro::testing;
using namespace ::testing;

TEST(FileDebounce, ReportsEachFileAtMostEveryTwoSecondsAndAlwaysAfterItsLastChange) {
    using Clock = FileDebounce::Clock;
    const auto at = [](int time) { return Clock::time_point(std::chrono::milliseconds(time)); };
    FileDebounce debounce;
    std::vector<std::pair<std::string, int>> reported;
    // As the watch loop does: it wakes when a held change is due, unless a change comes first.
    const auto take_due = [&](Clock::time_point time) {
        for (const auto& path : debounce.take_due(time))
            reported.emplace_back(path, static_cast<int>(time.time_since_epoch() / std::chrono::milliseconds(1)));
    };
    const auto wake_until = [&](Clock::time_point time) {
        for (auto due = debounce.due(); due && *due <= time; due = debounce.due())
            take_due(*due);
        take_due(time);
    };
    const std::pair<std::string, int> changes[] = {
        {"a", 0}, {"b", 1}, {"a", 1999}, {"a", 2000}, {"b", 2000}, {"c", 2500}, {"a", 3999}, {"c", 6000},
    };
    for (const auto& [path, time] : changes) {
        wake_until(at(time));
        if (debounce.admit(path, at(time)))
            reported.emplace_back(path, time);
    }
    wake_until(at(10000));
    EXPECT_THAT(reported, ElementsAre(Pair("a", 0), Pair("b", 1), Pair("a", 2000), Pair("b", 2001), Pair("c", 2500),
                                      Pair("a", 4000), Pair("c", 6000)));
    EXPECT_EQ(debounce.remembered(), 0U);
}

TEST(FileDebounce, AFloodOfFilesIsReportedWithoutBeingRemembered) {
    FileDebounce debounce;
    const FileDebounce::Clock::time_point now;
    for (std::size_t file = 0; file < 3 * FileDebounce::max_files; ++file)
        EXPECT_TRUE(debounce.admit(std::to_string(file), now));
    EXPECT_EQ(debounce.remembered(), FileDebounce::max_files);
    EXPECT_FALSE(debounce.admit("0", now));
    EXPECT_EQ(debounce.take_due(now + std::chrono::seconds(2)), std::vector<std::string>{"0"});
    EXPECT_EQ(debounce.remembered(), 1U);
}

TEST(DriveWatcher, ReportsNewContentAnywhereInTheMirrorAndNothingElse) {
    TestApp kvaro;
    add_drive_watcher_commands(kvaro.commands);
    const auto mirrored = [](const std::string& id) { return sandbox_path("tmp/kvaro-gdrive/one/" + id + "/a.md"); };
    for (const char* id : {"removed", "written", "saved", "renamed"})
        put_file(mirrored(id), "old");

    MUST(kvaro.call("stop_gdrive_watcher"));
    MUST(kvaro.call("start_gdrive_watcher", {{"rootFolderId", "one"}}));
    MUST(kvaro.call("start_gdrive_watcher", {{"rootFolderId", "two"}}));
    EXPECT_THAT(kvaro.call("start_gdrive_watcher", {{"rootFolderId", ".."}}), FailsWith(StartsWith("Invalid")));

    std::filesystem::permissions(mirrored("removed"), std::filesystem::perms::owner_all);
    std::filesystem::remove(mirrored("removed"));
    MUST(platform::create_new_file(mirrored("removed")));
    std::filesystem::create_directory("folder");
    std::filesystem::rename("folder", "tmp/kvaro-gdrive/two/folder");
    put_file(mirrored("written"), "new");
    MUST(platform::save_file(mirrored("saved"), "new"));
    std::filesystem::rename(put_file("draft", "new"), mirrored("renamed"));

    for (const char* id : {"written", "saved", "renamed"})
        EXPECT_EQ(kvaro.events.next("gdrive:file-changed"),
                  Json(Json::Object{{"fileId", id}, {"filePath", mirrored(id)}}));
    MUST(kvaro.call("stop_gdrive_watcher"));
    EXPECT_THAT(kvaro.events.take_all("gdrive:file-changed"), IsEmpty());
}

TEST(DriveWatcher, ReportsTheLastVersionOfAFileSavedTwiceWithinTwoSeconds) {
    TestApp kvaro;
    add_drive_watcher_commands(kvaro.commands);
    const std::string note = sandbox_path("tmp/kvaro-gdrive/one/id/a.md");
    put_file(note, "old");
    MUST(kvaro.call("start_gdrive_watcher", {{"rootFolderId", "one"}}));
    const Json reported(Json::Object{{"fileId", "id"}, {"filePath", note}});
    for (const char* content : {"first", "second"}) {
        MUST(platform::save_file(note, content));
        EXPECT_EQ(kvaro.events.next("gdrive:file-changed"), reported) << content;
    }
    MUST(kvaro.call("stop_gdrive_watcher"));
}

}  // namespace
}  // namespace kvaro
