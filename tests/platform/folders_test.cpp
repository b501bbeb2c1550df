/*
 * Checks how the user's folders follow from the environment, and when a folder for private data is
 * created, tightened or refused. The folder tests put real files, links, modes and owners in
 * place, call the function, then compare its result and the modes left on disk. Checks that need a
 * folder of another user come last in their tests, because they are skipped without root.
 */
#include "platform/folders.h"

#include <filesystem>

#include <sys/stat.h>

#include "support/matchers.h"
#include "support/sandbox.h"
#include "unprivileged.h"

namespace kvaro::platform {
namespace {

using namespace kvaro::testing;

TEST(Folders, FollowTheEnvironment) {
    set_environment("XDG_DATA_HOME", "/data");
    EXPECT_THAT(user_data_dir(), IsOkWith("/data"));
    // A relative value counts as unset, so the answer falls back to .local/share in the home.
    set_environment("XDG_DATA_HOME", "relative");
    EXPECT_THAT(user_data_dir(), IsOkWith(home_path(".local/share")));
    EXPECT_EQ(home_dir(), home_path());

    // The byte 0xFF cannot occur in UTF-8, and such a HOME is treated like a missing one.
    set_environment("HOME", "/\xff");
    EXPECT_EQ(home_dir(), "");
    unset_environment("HOME");
    EXPECT_EQ(home_dir(), "");
    // XDG_DATA_HOME is still relative here, so the fallback needs HOME and its absence surfaces as
    // the error.
    EXPECT_THAT(user_data_dir(), FailsWith("HOME is not set to an absolute path"));
}

TEST(Folders, APrivateFolderIsCreatedOrTightened) {
    put_file("tmp/loose/file");
    ::chmod("tmp/loose", 0777);
    for (const std::string name : {"new", "loose"}) {
        EXPECT_THAT(private_temp_folder(name), IsOkWith(sandbox_path("tmp/" + name)));
        EXPECT_EQ(file_mode("tmp/" + name), 0700);
    }
}

TEST(Folders, OursInTheHomeIsMadeClosedAndClosedAgainWhereOthersMayWrite) {
    const std::string folder = home_path(".kvaro");
    EXPECT_THAT(kvaro_home_folder(), IsOkWith(folder));
    EXPECT_EQ(file_mode(folder), 0700);
    // A write bit for group or others triggers the closing: 0720 and 0702 both become 0700. 0750
    // lets the group read but not write, so it stays.
    for (const auto& [before, after] : {std::pair{0777U, 0700U}, {0720U, 0700U}, {0702U, 0700U}, {0750U, 0750U}}) {
        ::chmod(folder.c_str(), before);
        MUST(kvaro_home_folder());
        EXPECT_EQ(file_mode(folder), after) << std::oct << before;
    }
}

TEST(Folders, OursInTheHomeClosesItsFilesButNothingALinkLeadsTo) {
    const std::string folder = home_path(".kvaro");
    const auto outside = put_file("outside/token");
    ::chmod(outside.c_str(), 0644);
    put_file(folder + "/google-token");
    ::chmod((folder + "/google-token").c_str(), 0644);
    std::filesystem::create_symlink(outside, folder + "/linked");
    MUST(kvaro_home_folder());
    EXPECT_EQ(file_mode(folder + "/google-token"), 0600);
    // chmod follows links, so a pass that did not leave links out would have turned this 0644 into
    // 0600.
    EXPECT_EQ(file_mode(outside), 0644);
}

TEST(Folders, OursInTheHomeMustBeARealFolderOfOurs) {
    const std::string folder = home_path(".kvaro");
    const auto shared = sandbox_path("shared");
    std::filesystem::create_directory(shared);
    ::chmod(shared.c_str(), 01777);
    std::filesystem::create_symlink(shared, folder);
    EXPECT_THAT(kvaro_home_folder(), FailsWith(folder + " is a link, and Kvaro keeps its tokens only in a folder of "
                                                        "your own: move it away, and Kvaro makes the folder when it "
                                                        "next starts"));
    // The refusal must come before any chmod, which would have gone through the link and changed
    // the shared folder.
    EXPECT_EQ(file_mode(shared), 01777);

    std::filesystem::remove(folder);
    put_file(folder);
    EXPECT_THAT(kvaro_home_folder(), FailsWith(::testing::StartsWith(folder + " is not a folder, and")));

    std::filesystem::remove(folder);
    std::filesystem::create_directory(folder);
    if (::geteuid() != 0 || ::chown(folder.c_str(), nobody, nobody) != 0)
        GTEST_SKIP() << "only root can make a folder someone else's";
    ::chmod(folder.c_str(), 0777);
    EXPECT_THAT(kvaro_home_folder(), FailsWith(::testing::StartsWith(folder + " belongs to another user")));
    EXPECT_EQ(file_mode(folder), 0777);
}

TEST(Folders, APrivateFolderMustBeARealFolderOfOurs) {
    const auto denied = FailsWith("Permission denied (os error 13)");
    // The link leads to the user's own home, so it is refused for being a link, not for its owner.
    std::filesystem::create_symlink(home_path(), "tmp/link");
    put_file("tmp/file");
    EXPECT_THAT(private_temp_folder("link"), denied);
    EXPECT_THAT(private_temp_folder("file"), denied);

    put_file("tmp/theirs/file");
    if (::geteuid() != 0 || ::chown("tmp/theirs", nobody, nobody) != 0)
        GTEST_SKIP() << "only root can make a folder someone else's";
    EXPECT_THAT(private_temp_folder("theirs"), denied);
}

}  // namespace
}  // namespace kvaro::platform
