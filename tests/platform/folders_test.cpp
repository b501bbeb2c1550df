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
    set_environment("XDG_DATA_HOME", "relative");
    EXPECT_THAT(user_data_dir(), IsOkWith(home_path(".local/share")));
    EXPECT_EQ(home_dir(), home_path());

    set_environment("HOME", "/\xff");
    EXPECT_EQ(home_dir(), "");
    unset_environment("HOME");
    EXPECT_EQ(home_dir(), "");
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
    for (const auto& [before, after] : {std::pair{0777U, 0700U}, {0720U, 0700U}, {0702U, 0700U}, {0750U, 0750U}}) {
        ::chmod(folder.c_str(), before);
        MUST(kvaro_home_folder());
        EXPECT_EQ(file_mode(folder), after) << std::oct << before;
    }
}

TEST(Folders, APrivateFolderMustBeARealFolderOfOurs) {
    const auto denied = FailsWith("Permission denied (os error 13)");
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
