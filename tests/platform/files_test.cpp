/*
 * Tests the file functions on a real file system: reading, listing, creating, removing and saving,
 * with error texts compared word for word. The usual pattern is to put something awkward at a
 * path, such as a link, a second name, a pipe or a device, and then to check both the result and
 * that nothing else has changed. Saving is tested through save_file and also through FileSaver,
 * which collects pieces and shows them only on commit. Tests that depend on permissions or lower
 * the file size limit run inside run_unprivileged.
 */
#include "platform/files.h"

#include <csignal>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "base/ids.h"
#include "support/matchers.h"
#include "support/sandbox.h"
#include "unprivileged.h"

namespace kvaro::platform {
namespace {

using namespace kvaro::testing;
using namespace std::literals;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;
namespace fs = std::filesystem;

constexpr auto not_found = "No such file or directory (os error 2)";
constexpr auto denied = "Permission denied (os error 13)";
constexpr auto link_refused = "Too many levels of symbolic links (os error 40)";

/// A socket file at `name`, or -1.
int bound_socket(std::string_view name) {
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The initialiser zeroes the rest of the address, so the copied name is terminated as long as
    // it is shorter than sun_path.
    sockaddr_un address{.sun_family = AF_UNIX};
    std::ranges::copy(name, address.sun_path);
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(listener);
        return -1;
    }
    return listener;
}

TEST(Files, ReadsBytesButOnlyUnicodeAsText) {
    // The s suffix keeps the NUL inside the string. The byte 0xff occurs in no valid UTF-8, so the
    // same file can be read as bytes but not as text.
    const auto bytes = std::string(200'000, 'x') + "\0\xff"s;
    put_file("a", bytes);
    EXPECT_THAT(read_file("a"), IsOkWith(bytes));
    EXPECT_THAT(read_text("a"), FailsWith("stream did not contain valid UTF-8"));
    EXPECT_THAT(read_file("."), FailsWith("Is a directory (os error 21)"));
    // Compares the error's code as well as its text.
    EXPECT_EQ(read_text("b").error(), (Error{not_found, std::errc::no_such_file_or_directory}));
}

TEST(Files, ReadsOnlyRegularFiles) {
    ::mkfifo("silent pipe", 0600);
    ::mkfifo("lonely pipe", 0600);
    // Holds the pipe open for writing without ever writing, as a stuck program would.
    const int writer = ::open("silent pipe", O_RDWR | O_CLOEXEC);
    ASSERT_NE(writer, -1);
    const int listener = bound_socket("socket");
    ASSERT_NE(listener, -1);
    // This device never runs out of bytes, so a read that did not refuse it would not end.
    fs::create_symlink("/dev/zero", "zeros");
    fs::create_symlink("silent pipe", "link to a pipe");
    fs::create_symlink(put_file("note", "text"), "link to a note");

    // Nobody writes to the lonely pipe, so an ordinary open for reading would block. The refusal
    // has to come without waiting for a writer.
    const std::pair<const char*, const char*> cases[] = {
        {"silent pipe", "Is a named pipe, not a file"},    {"lonely pipe", "Is a named pipe, not a file"},
        {"link to a pipe", "Is a named pipe, not a file"}, {"zeros", "Is a device, not a file"},
        {"/dev/null", "Is a device, not a file"},          {"socket", "Is a socket, not a file"},
    };
    for (const auto& [path, message] : cases) {
        EXPECT_THAT(read_file(path), FailsWith(message)) << path;
        EXPECT_THAT(read_text(path), FailsWith(message)) << path;
        EXPECT_THAT(copy_file(path, "copy"), FailsWith(message)) << path;
    }
    // A refused source must not leave even an empty copy.
    EXPECT_FALSE(exists("copy"));
    EXPECT_THAT(read_file("link to a note"), IsOkWith("text"));
    MUST(copy_file("link to a note", "copy"));
    EXPECT_EQ(file_content("copy"), "text");
    ::close(writer);
    ::close(listener);
}

TEST(Files, APathIsNeverCutShortAtNul) {
    // The name that a path cut at its NUL would reach, so a mistake would show in this file.
    put_file("a", "old");
    // Without the s suffix the literal itself would end at the NUL and the test would prove
    // nothing.
    const auto path = "a\0b"s;
    const auto invalid = FailsWith("Invalid argument (os error 22)");
    for (const auto& result : {save_file(path, "new"), create_new_file(path), create_directories(path),
                               remove_file(path), remove_tree(path), rename_path(path, "c"), rename_path("a", path)})
        EXPECT_THAT(result, invalid);
    EXPECT_THAT(read_file(path), invalid);
    EXPECT_THAT(canonical_path(path), invalid);
    EXPECT_FALSE(exists(path));
    EXPECT_EQ(file_content("a"), "old");
}

TEST(Files, TellsLinksFromWhatTheyLeadTo) {
    const auto path = put_file("d/file", "12345");
    MUST(create_directories("d/sub/deep/"));
    // The target is relative to the link's own folder, so this leads to d/file.
    fs::create_symlink("file", "d/link");

    EXPECT_THAT(list_directory("d"), IsOkWith(UnorderedElementsAre(DirectoryEntry{"file", FileKind::File},
                                                                   DirectoryEntry{"sub", FileKind::Directory},
                                                                   DirectoryEntry{"link", FileKind::Link})));
    // file_info follows the link and link_info does not: the size is that of "12345", and the
    // identity equals the file's but not the link's.
    const FileInfo info = MUST(file_info("d/link"));
    EXPECT_EQ(info.size, 5);
    EXPECT_EQ(info.modified, std::chrono::file_clock::to_sys(fs::last_write_time(path)));
    EXPECT_EQ(info.identity, MUST(link_info(path)).identity);
    EXPECT_NE(info.identity, MUST(link_info("d/link")).identity);
    EXPECT_THAT(canonical_path("d/sub/../link"), IsOkWith(path));
    // A directory that already exists is fine; a file in its place is an error.
    EXPECT_THAT(create_directories("d/sub"), IsOk());
    EXPECT_THAT(create_directories("d/file"), FailsWith("File exists (os error 17)"));
}

TEST(Files, RemovingATreeNeverFollowsLinks) {
    put_file("kept/note");
    // Enough entries that the removal has to keep going through a long, shrinking directory.
    for (int number = 0; number < 1500; ++number)
        put_file(fmt::format("tree/sub/{}", number));
    fs::create_symlink("../kept", "tree/link");
    fs::create_symlink("kept", "link");

    // This would name the folder around the tree, so it is refused outright.
    EXPECT_THAT(remove_tree("tree/.."), FailsWith("Invalid argument (os error 22)"));
    // The trailing slash would normally lead through the link to the folder. Only the link may go,
    // and the second attempt finds nothing left.
    for (const auto* path : {"tree", "link/"}) {
        EXPECT_THAT(remove_tree(path), IsOk());
        EXPECT_THAT(remove_tree(path), FailsWith(not_found));
    }
    EXPECT_TRUE(is_file("kept/note"));
}

TEST(Files, ANewFileTakesNoExistingName) {
    MUST(create_new_file("a", "first", Access::Private));
    // A link that leads nowhere still occupies its name, so creating must fail and not make the
    // link's target.
    fs::create_symlink("nowhere", "link");
    for (const auto* path : {"a", "link"})
        EXPECT_THAT(create_new_file(path, "second"), FailsWith("File exists (os error 17)"));
    EXPECT_EQ(file_content("a"), "first");
    EXPECT_EQ(file_mode("a"), 0600);
}

TEST(Files, ANewFileIsSeenWholeOrNotAtAll) {
    constexpr int files = 20;
    // 4 MiB a file, so that writing takes long enough for the loop below to catch a file that
    // appears too early.
    const std::string content(4 << 20, 'x');
    MUST(create_directories("d"));
    std::jthread creator([&] {
        for (int number = 0; number < files; ++number)
            MUST(create_new_file(fmt::format("d/{}", number), content));
    });
    for (int number = 0; number < files; ++number) {
        const auto path = fmt::format("d/{}", number);
        // Spins without a pause to look at the file as soon as its name appears. Its size must be
        // complete at that moment.
        while (!link_info(path)) {
        }
        ASSERT_EQ(MUST(link_info(path)).size, content.size()) << path << " was seen before it was whole";
    }
    // The last name can be seen while the creator is still tidying up, so the listing has to wait
    // for it.
    creator.join();
    EXPECT_THAT(list_directory("d"), IsOkWith(::testing::SizeIs(files)));
}

TEST(Files, ANewFileLeavesNoScratchFile) {
    run_unprivileged([] {
        MUST(create_directories("d"));
        MUST(create_new_file("d/a", "first"));
        EXPECT_THAT(create_new_file("d/a", "second"), FailsWith("File exists (os error 17)"));
        // Going over the size limit raises this signal, which by default ends the process. Once it
        // is ignored, the write fails with an error instead.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1 << 20, 1 << 20};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // 2 MiB against a limit of 1 MiB, so the failure comes in the middle of writing.
        EXPECT_THAT(create_new_file("d/b", std::string(2 << 20, 'x')), FailsWith("File too large (os error 27)"));
        // Neither the taken name nor the failed write may leave a scratch file behind.
        EXPECT_THAT(list_directory("d"), IsOkWith(ElementsAre(DirectoryEntry{"a", FileKind::File})));
        EXPECT_EQ(file_content("d/a"), "first");
    });
}

TEST(Saving, RemovesOnlyTheScratchFilesThatACrashLeftBehind) {
    const auto scratch_name = [] { return fmt::format(".kvaro-{}.tmp", random_uuid()); };
    // Saving and creating must clean up alike, so the same checks run for both, each in a folder
    // of its own.
    const std::pair<const char*, Result<void> (*)(const std::string&)> writers[] = {
        {"saved", [](const std::string& path) { return save_file(path, "new"); }},
        {"created", [](const std::string& path) { return create_new_file(path, "new"); }},
    };
    for (const auto& [folder, write] : writers) {
        SCOPED_TRACE(folder);
        const auto in_folder = [&](const std::string& name) { return fmt::format("{}/{}", folder, name); };
        // Nobody holds a lock on this one, which marks it as left behind.
        const auto stale = put_file(in_folder(scratch_name()), "half");
        // A crash between linking a new file into place and removing its scratch name.
        const auto linked = in_folder(scratch_name());
        fs::create_hard_link(put_file(in_folder("linked"), "whole"), linked);
        // Names that merely resemble a scratch file: the first has no id, the second has the wrong
        // ending.
        const auto foreign = std::vector{".kvaro-notes.tmp", ".kvaro-0123456789abcdef0123456789abcdef0123.txt"};
        for (const auto* name : foreign)
            put_file(in_folder(name));
        // Another process of ours, still writing it.
        const auto busy = put_file(in_folder(scratch_name()), "busy");
        // The lock is what tells a scratch file in use from a stale one. It belongs to this open
        // file, so it also holds against another open in the same process.
        const int held = ::open(busy.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);

        // This one write is what sets off the cleaning of the folder.
        MUST(write(in_folder("note")));
        ::close(held);
        EXPECT_FALSE(fs::exists(stale));
        EXPECT_FALSE(fs::exists(linked));
        // Only the scratch name went; the finished file keeps its content under its own name.
        EXPECT_EQ(fs::hard_link_count(in_folder("linked")), 1);
        EXPECT_TRUE(fs::exists(busy));
        for (const auto* name : foreign)
            EXPECT_TRUE(fs::exists(in_folder(name))) << name;
        EXPECT_EQ(file_content(in_folder("note")), "new");
    }
}

TEST(Saving, KeepsOrSetsTheMode) {
    // 255 bytes is the longest name that Linux file systems usually allow, so a scratch name
    // cannot be made by adding to this one.
    const std::string longest_name(255, 'n');
    // Keep leaves the 0666 set before each save; the others give the file exactly their own mode,
    // whatever it had.
    const std::pair<Access, unsigned> cases[] = {
        {Access::Keep, 0666}, {Access::Private, 0600}, {Access::PrivateProgram, 0700}, {Access::Program, 0755}};
    for (const auto& [access, mode] : cases) {
        ::chmod(put_file(longest_name, "old and long").c_str(), 0666);
        MUST(save_file(longest_name, "new", access));
        EXPECT_EQ(file_content(longest_name), "new");
        EXPECT_EQ(file_mode(longest_name), mode);
    }
}

TEST(Saving, FollowsLinksUnlessRefused) {
    put_file("d/other");
    fs::create_symlink("d/second", "first");
    // The chain runs from first to d/second to d/target, because each target is relative to its
    // link's folder. d/target does not exist until the first save creates it.
    fs::create_symlink("target", "d/second");
    fs::create_symlink("loop", "loop");

    for (const auto* content : {"while dangling", "once there"}) {
        MUST(save_file("first", content));
        // The refusal comes after a successful save and must leave that content in place.
        EXPECT_THAT(save_file("first", "secret", Access::Private, Links::Refuse), FailsWith(link_refused));
        EXPECT_EQ(file_content("d/target"), content);
    }
    EXPECT_TRUE(fs::is_symlink("first"));
    EXPECT_THAT(save_file("loop", ""), FailsWith(link_refused));
}

TEST(Saving, KeepsHardLinksTogetherUnlessRefused) {
    fs::create_hard_link(put_file("a", "old and long"), "b");
    // An ordinary save writes to the file that both names share, so the new mode shows under b as
    // well.
    MUST(save_file("a", "new", Access::Private));
    EXPECT_EQ(file_mode("b"), 0600);
    // Refusing links gives a a file of its own, so the secret does not reach b, which keeps the
    // earlier content.
    MUST(save_file("a", "secret", Access::Private, Links::Refuse));
    EXPECT_EQ(file_content("a"), "secret");
    EXPECT_EQ(file_content("b"), "new");
}

TEST(Saving, WritesNothingButRegularFiles) {
    ::mkfifo("lonely pipe", 0600);
    ::mkfifo("silent pipe", 0600);
    // Reads nothing, as a stuck program would. A pipe that was opened for writing and closed again hangs up on it.
    const int reader = ::open("silent pipe", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_NE(reader, -1);
    const int listener = bound_socket("socket");
    ASSERT_NE(listener, -1);
    fs::create_symlink("/dev/null", "nothing");
    fs::create_symlink("silent pipe", "link to a pipe");
    fs::create_hard_link(put_file("note", "old"), "second name");

    const std::pair<const char*, const char*> cases[] = {
        {"lonely pipe", "Is a named pipe, not a file"},
        {"silent pipe", "Is a named pipe, not a file"},
        {"link to a pipe", "Is a named pipe, not a file"},
        {"nothing", "Is a device, not a file"},
        {"socket", "Is a socket, not a file"},
        {".", "Is a directory (os error 21)"},
        {"missing/a", not_found},
    };
    for (const auto& [path, message] : cases) {
        for (const auto links : {Links::Follow, Links::Refuse}) {
            // Refusing a link fails with a message of its own, so that combination is left out
            // here.
            if (links == Links::Follow || !fs::is_symlink(path)) {
                EXPECT_THAT(save_file(path, "x", Access::Keep, links), FailsWith(message)) << path;
            }
        }
        EXPECT_THAT(copy_file("note", path), FailsWith(message)) << path;
    }
    // A writer that came and went would leave a hang-up, which poll reports even though only
    // POLLIN is asked for. Zero means that nobody opened the pipe for writing.
    pollfd hung_up{.fd = reader, .events = POLLIN};
    EXPECT_EQ(::poll(&hung_up, 1, 0), 0) << "The pipe was opened for writing";
    EXPECT_TRUE(fs::is_fifo("silent pipe") && fs::is_socket("socket"));
    // Written in place, where replacing would part the names, yet only once it is known to be a file.
    MUST(save_file("note", "new"));
    EXPECT_EQ(file_content("second name"), "new");
    ::close(reader);
    ::close(listener);
}

TEST(Saving, ChangesNothingUntilCommitted) {
    put_file("d/a", "old");
    {
        // Goes out of scope without a commit, which must remove its scratch file and leave the old
        // content.
        FileSaver abandoned = MUST(FileSaver::create("d/a"));
        MUST(abandoned.append("new"));
        const auto entries = MUST(list_directory("d"));
        // While the saver lives, its scratch file lies in the same folder as the target.
        EXPECT_EQ(std::ranges::count_if(entries, is_scratch_name, &DirectoryEntry::name), 1);
    }
    EXPECT_THAT(list_directory("d"), IsOkWith(ElementsAre(DirectoryEntry{"a", FileKind::File})));

    FileSaver saver = MUST(FileSaver::create("d/a"));
    MUST(saver.append("one "));
    MUST(saver.append("two"));
    // Both pieces are written by now, but the name still leads to the old content until the
    // commit.
    EXPECT_EQ(file_content("d/a"), "old");
    MUST(saver.commit());
    EXPECT_EQ(file_content("d/a"), "one two");
}

// Large enough that the disk is asked to write it, and to flush it, while it grows.
TEST(Saving, KeepsEveryPieceOfALargeSave) {
    put_file("d/model", "old");
    std::string whole;
    FileSaver saver = MUST(FileSaver::create("d/model"));
    for (char letter = 'a'; letter <= 'h'; ++letter) {
        // Each piece has its own letter and length, the first 9,437,184 + 97 bytes, so a piece
        // that is lost, doubled or out of place changes the result.
        const std::string piece((9 << 20) + letter, letter);
        MUST(saver.append(piece));
        whole += piece;
    }
    EXPECT_EQ(file_content("d/model"), "old");
    MUST(saver.commit());
    // Compared inside EXPECT_TRUE so that a failure does not print the more than 72 MiB.
    EXPECT_TRUE(file_content("d/model") == whole);
    EXPECT_THAT(list_directory("d"), IsOkWith(ElementsAre(DirectoryEntry{"model", FileKind::File})));
}

TEST(Saving, AFailedWriteLeavesTheOldContent) {
    run_unprivileged([] {
        MUST(save_file("a", "old"));
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1 << 20, 1 << 20};
        ::setrlimit(RLIMIT_FSIZE, &limit);

        FileSaver saver = MUST(FileSaver::create("a"));
        EXPECT_THAT(saver.append(std::string(2 << 20, 'x')), FailsWith("File too large (os error 27)"));
        // The saver remembers the failed append. A commit that went ahead would replace the old
        // content with a cut-off one.
        EXPECT_THAT(saver.commit(), FailsWith("File too large (os error 27)"));
        EXPECT_THAT(read_file("a"), IsOkWith("old"));
    });
}

// In a sticky folder only the owner may rename or remove a file, yet mode 0666 lets anyone write
// to it. So "theirs" can be saved in place but not replaced.
TEST(Saving, GoesByThePermissionsOfTheFileNotItsFolder) {
    ::chmod(put_file("sticky/theirs", "old").c_str(), 0666);
    ::chmod("sticky", 01777);
    // Root passes over permission bits, so these checks mean something only without its rights.
    run_unprivileged([] {
        MUST(create_directories("closed"));
        MUST(save_file("closed/a", "old and long"));
        MUST(save_file("read-only", "old"));
        ::chmod("closed", 0500);
        ::chmod("read-only", 0400);

        // Neither folder lets this user replace the file, while both files can be written, so the
        // save has to work on the file itself.
        for (const auto* path : {"closed/a", "sticky/theirs"}) {
            EXPECT_THAT(save_file(path, "new"), IsOk());
            EXPECT_THAT(read_file(path), IsOkWith("new"));
        }
        // A new name needs a writable folder, and this one is closed.
        EXPECT_THAT(save_file("closed/b", "new"), FailsWith(denied));
        // The folder would allow a replacement here, but the file's own mode forbids writing, and
        // that decides.
        EXPECT_THAT(save_file("read-only", "new"), FailsWith(denied));
        ::chmod("closed", 0700);
    });
}

}  // namespace
}  // namespace kvaro::platform
