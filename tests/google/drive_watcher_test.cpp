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

TEST(FileDebounce, MeasuresTwoSecondsFromEachFilesLastAdmittedChange) {
    const std::tuple<std::string, int, bool> changes[] = {
        {"a", 0, true}, {"b", 1, true}, {"a", 1999, false}, {"a", 2000, true}, {"b", 2000, false}, {"a", 3999, false},
    };
    FileDebounce debounce;
    for (const auto& [path, time, admitted] : changes)
        EXPECT_EQ(debounce.admit(path, FileDebounce::Clock::time_point(std::chrono::milliseconds(time))), admitted)
            << path << " at " << time;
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

}  // namespace
}  // namespace kvaro
