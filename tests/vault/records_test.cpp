/*
 * Pins the exact JSON text of the vault records, including key names and their order, so a renamed
 * or reordered field fails here.
 */
#include "vault/records.h"

#include <gtest/gtest.h>

#include "json/json.h"

namespace kvaro {
namespace {

TEST(VaultRecords, Files) {
    // A file's absent children are written as null, not as an empty list, which keeps it distinct
    // from an empty folder.
    const FileTreeNode note{"a.md", "/v/a.md", false, std::nullopt};
    EXPECT_EQ(json::to_text(FileTreeNode{"v", "/v", true, std::vector{note}}),
              R"({"name":"v","path":"/v","is_dir":true,"children":[{"name":"a.md","path":"/v/a.md","is_dir":false,)"
              R"("children":null}]})");
    // The size is above 4,294,967,295, so it would not survive a 32-bit field.
    EXPECT_EQ(json::to_text(FileEntry{"/v/a", "a", false, 5'000'000'000, 7}),
              R"({"path":"/v/a","name":"a","is_dir":false,"size":5000000000,"modified":7})");
}

TEST(VaultRecords, Git) {
    EXPECT_EQ(json::to_text(GitCommitInfo{"abcd", "ab", "Ada", "d", "m"}),
              R"({"hash":"abcd","short_hash":"ab","author":"Ada","date":"d","message":"m"})");
    EXPECT_EQ(json::to_text(GitBranchInfo{"main", true}), R"({"name":"main","is_current":true})");
    EXPECT_EQ(json::to_text(GitFileStatus{"a.md", "UU"}), R"({"path":"a.md","status":"UU"})");
    EXPECT_EQ(json::to_text(GitSyncResult{false, true, {"a.md"}, "m"}),
              R"({"success":false,"has_conflicts":true,"conflicted_files":["a.md"],"message":"m"})");
}

}  // namespace
}  // namespace kvaro
