/*
 * Runs the vault's file commands and copy functions against real files in the sandbox, and checks
 * both the reply and what is left on disk. The tests on FileCommands call a command by name and
 * look at its JSON reply. The pipe test sends several requests at once through a Driver, and the
 * full-disk tests call the copy functions directly, in a child process with a tiny file system.
 * Relative paths and sandbox_path are used for the same files, so the working directory has to be
 * the sandbox. Errors are matched by their text, so a change of wording breaks tests here.
 */
#include <atomic>
#include <csignal>
#include <filesystem>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include "base/function_ref.h"
#include "support/driver.h"
#include "support/matchers.h"
#include "support/sandbox.h"
#include "support/test_app.h"
#include "vault/commands.h"
#include "vault/file_copy.h"

namespace kvaro {
namespace {

namespace fs = std::filesystem;
using namespace kvaro::testing;
using namespace ::testing;
using namespace std::literals;

// Gives each test the vault commands and one note, folder/note.md, holding "kept". Several tests
// end by looking for that word, which shows that the note was left alone.
class FileCommands : public Test, public TestApp {
protected:
    FileCommands() {
        add_vault_commands(commands);
        put_file("folder/note.md", "kept");
    }
};

TEST_F(FileCommands, TakeANoteThroughItsLife) {
    MUST(call("create_file", {{"path", "a/b/new.md"}}));
    EXPECT_THAT(call("read_file", {{"path", "a/b/new.md"}}), IsOkWith(R"("")"));
    // Neither c nor c/d exists yet, so the write has to make them. The byte order mark must
    // survive being written, renamed and read.
    MUST(call("write_file", {{"path", "c/d/é.md"}, {"content", "\uFEFFtext"}}));
    // The new path is taken by the empty note from above, so this also shows that a rename
    // replaces what is there.
    MUST(call("rename_file", {{"oldPath", "c/d/é.md"}, {"newPath", "a/b/new.md"}}));
    EXPECT_THAT(call("read_file", {{"path", "a/b/new.md"}}), IsOkWith("\"\uFEFFtext\""));

    // The path is a folder with a note in it: delete_file takes folders too.
    MUST(call("delete_file", {{"path", "a"}}));
    MUST(call("delete_directory", {{"path", "c"}}));
    // Deleting a folder that is already gone succeeds, whereas delete_file fails on a missing
    // path.
    MUST(call("delete_directory", {{"path", "c"}}));
    EXPECT_FALSE(fs::exists("a") || fs::exists("c"));
}

// Collects each stamp in `seen` and compares a new one with all of them, not just with the last,
// so that no write can bring an old stamp back. Reading must leave the stamp as it was.
TEST_F(FileCommands, AStampChangesWithEveryWriteToTheFileAndOnlyThen) {
    const auto stamp = [&] { return MUST(call("file_stamp", {{"path", "folder/note.md"}})); };
    const auto written = MUST(call("write_file", {{"path", "folder/note.md"}, {"content", "ours"}}));
    EXPECT_EQ(stamp(), written);
    MUST(call("read_file", {{"path", "folder/note.md"}}));
    EXPECT_EQ(stamp(), written);

    std::vector<std::string> seen{written};
    const std::pair<const char*, std::function<void()>> writes[] = {
        {"the same text again", [&] { MUST(call("write_file", {{"path", "folder/note.md"}, {"content", "ours"}})); }},
        {"a file of the same size put in its place",
         [&] {
             // "oops" is four bytes long, as "ours" is, so the size cannot give the swap away. The
             // stamp has to tell one file from another.
             put_file("folder/other", "oops");
             fs::rename("folder/other", "folder/note.md");
         }},
        {"a longer text in place", [&] { put_file("folder/note.md", "theirs"); }},
        {"the same size in place, a moment later",
         [&] {
             // "thine!" has the six bytes of "theirs", so only the time differs. It is set by
             // hand, to a moment in 2033, because two quick writes may get the same time from a
             // coarse file system clock. UTIME_OMIT leaves the access time alone.
             put_file("folder/note.md", "thine!");
             const timespec later[2] = {{.tv_sec = 0, .tv_nsec = UTIME_OMIT}, {.tv_sec = 2'000'000'000, .tv_nsec = 0}};
             ASSERT_EQ(utimensat(AT_FDCWD, "folder/note.md", later, 0), 0);
         }},
    };
    for (const auto& [what, write] : writes) {
        write();
        EXPECT_THAT(seen, Not(Contains(stamp()))) << what;
        seen.push_back(stamp());
    }

    fs::remove("folder/note.md");
    EXPECT_THAT(call("file_stamp", {{"path", "folder/note.md"}}), FailsWith(HasSubstr("os error 2")));
}

// Saves the note over and over while another thread renames its own files over it. The stamp that
// write_file returns must belong to the text it wrote. If it were taken from the path after the
// save, it could be that of the rival's file, and the page would believe it had seen a text it
// never had.
TEST_F(FileCommands, AStampNeverVouchesForAnotherProgramsWrite) {
    std::atomic<bool> done = false;
    std::jthread rival([&] {
        for (int round = 0; !done; ++round) {
            const auto scratch = fmt::format("folder/theirs-{}", round % 2);
            put_file(scratch, "theirs");
            fs::rename(scratch, "folder/note.md");
        }
    });
    // Reads the note and its stamp through one handle, so that the two go together.
    const auto stamp_and_text = [] {
        const int file = ::open("folder/note.md", O_RDONLY | O_CLOEXEC);
        struct stat status{};
        EXPECT_EQ(::fstat(file, &status), 0);
        std::string text(16, '\0');
        // A failed read returns -1, which has to become 0 before the cast, or it would turn into
        // an enormous size. Sixteen bytes are room enough for either text.
        text.resize(static_cast<std::size_t>(std::max<ssize_t>(::read(file, text.data(), text.size()), 0)));
        ::close(file);
        const auto modified = std::chrono::system_clock::time_point(std::chrono::seconds(status.st_mtim.tv_sec) +
                                                                    std::chrono::nanoseconds(status.st_mtim.tv_nsec));
        // Spells the stamp as the command does: device, inode, size and modification time, within
        // the quotes of a JSON string. The two spellings must stay alike. If they differed, no
        // stamp would equal `written` and the test would pass without checking anything.
        return std::pair{fmt::format("\"{}:{}:{}:{}\"", status.st_dev, status.st_ino, status.st_size,
                                     modified.time_since_epoch().count()),
                         text};
    };
    int vouched = 0;
    constexpr int saves = 3000;
    for (int save = 0; save < saves; ++save) {
        const auto written = MUST(call("write_file", {{"path", "folder/note.md"}, {"content", "ours"}}));
        const auto [stamp, text] = stamp_and_text();
        // Counts the saves whose returned stamp fits the file now in place although its text is
        // the rival's. Finding the rival's file under a different stamp is fine, since that shows
        // as a change.
        vouched += stamp == written && text != "ours";
    }
    // The rival's loop looks only at this flag, and the jthread joins when it goes out of scope,
    // so the test would hang if the flag were not set first.
    done = true;
    EXPECT_EQ(vouched, 0) << "of " << saves << " saves";
}

// Offsets count UTF-16 units, while the file holds UTF-8. In "é€😀z" the é begins at 0, the € at 1,
// the face at 2, the z at 4, and the end is 5. A patch is refused when its stamp is not the file's
// present one.
TEST_F(FileCommands, APatchReplacesWhatThePageCountsInUtf16AndOnlyInTheFileItWasMadeFor) {
    // In UTF-16 "é€" is two units, the face two more, "z" one.
    const std::string text = "é€😀z";
    // Takes the quotes off a JSON string. That is enough for stamps, which hold nothing that JSON
    // would escape.
    const auto unquoted = [](const std::string& quoted) { return quoted.substr(1, quoted.size() - 2); };
    const auto written = unquoted(MUST(call("write_file", {{"path", "folder/note.md"}, {"content", text}})));
    const auto patch = [&](const std::string& stamp, int from, int to, const char* with) {
        return call("patch_file",
                    {{"path", "folder/note.md"}, {"stamp", stamp}, {"from", from}, {"to", to}, {"text", with}});
    };

    // From 2 to 4 is the whole face, so "!" takes its place. Equal offsets insert without
    // removing, at 0 before the text and at 5 after it. From 0 to 5 empties the file.
    const std::tuple<int, int, const char*, std::string> patched[] = {
        {2, 4, "!", "é€!z"}, {0, 0, "a", "aé€😀z"}, {5, 5, "\n", "é€😀z\n"}, {0, 5, "", ""}, {1, 2, "£€", "é£€😀z"},
    };
    for (const auto& [from, to, with, expected] : patched) {
        put_file("folder/note.md", text);
        // The stamp is asked for anew in each round, since put_file has just written the file and
        // an older stamp would be refused.
        const auto stamp = unquoted(MUST(call("file_stamp", {{"path", "folder/note.md"}})));
        const auto now = unquoted(MUST(patch(stamp, from, to, with)));
        EXPECT_EQ(file_content("folder/note.md"), expected) << from << " to " << to;
        // The patch replies with the stamp of the file it leaves, so the next patch can build on
        // it without another read.
        EXPECT_EQ(now, unquoted(MUST(call("file_stamp", {{"path", "folder/note.md"}}))));
    }

    // Offset 3 falls between the two halves of the face's surrogate pair, 6 is one past the end at
    // 5, and 2 to 1 runs backwards.
    const std::tuple<const char*, int, int> refused[] = {
        {"within the face's pair", 3, 4}, {"past the end", 4, 6}, {"backwards", 2, 1}};
    for (const auto& [what, from, to] : refused) {
        put_file("folder/note.md", text);
        const auto stamp = unquoted(MUST(call("file_stamp", {{"path", "folder/note.md"}})));
        EXPECT_THAT(patch(stamp, from, to, "!"), FailsWith(HasSubstr("does not fall between its characters"))) << what;
        EXPECT_EQ(file_content("folder/note.md"), text) << what;
    }

    // Written since, by us or by another program, or gone: the page has to look at the file again.
    put_file("folder/note.md", "theirs");
    // `written` is the stamp of the first write in this test, and the file has been written many
    // times since.
    EXPECT_THAT(patch(written, 0, 0, "!"), FailsWith(HasSubstr("it has changed since it was read")));
    EXPECT_EQ(file_content("folder/note.md"), "theirs");
    fs::remove("folder/note.md");
    // A missing file gets the same answer as a changed one, and the patch must not make it anew.
    EXPECT_THAT(patch(written, 0, 0, "!"), FailsWith(HasSubstr("it has changed since it was read")));
    EXPECT_FALSE(fs::exists("folder/note.md"));
}

TEST_F(FileCommands, CarryBytesAsBase64) {
    MUST(call("write_file_base64", {{"path", "images/a.png"}, {"contentBase64", "/wBB"}}));
    // The bytes are FF 00 41. The length is given because a string made from the literal alone
    // would end at the zero byte.
    EXPECT_EQ(file_content("images/a.png"), std::string("\xFF\0A", 3));
    EXPECT_THAT(call("read_file_base64", {{"path", "images/a.png"}}), IsOkWith(R"("/wBB")"));

    const auto quoted = MUST(call("save_clipboard_image", {{"imageData", "QQ=="}}));
    const auto pasted = quoted.substr(1, quoted.size() - 2);
    // The name ends in 36 hexadecimal digits and hyphens, the length of a UUID in text.
    EXPECT_THAT(pasted, MatchesRegex(".*/tmp/kvaro_paste_[-0-9a-f]{36}\\.png"));
    EXPECT_EQ(file_content(pasted), "A");
    // A pasted image may be private, and the temporary folder is shared, so only its owner may
    // read it.
    EXPECT_EQ(file_mode(pasted), 0600u);
}

TEST_F(FileCommands, DescribeFilesAndTheSystem) {
    // A time before 1970, here five seconds before, is reported as 0 and not as a negative number.
    for (const auto& [time, reported] : {std::pair{1'700'000'000, "1700000000"}, {-5, "0"}}) {
        const utimbuf times{time, time};
        ASSERT_EQ(::utime("folder/note.md", &times), 0);
        EXPECT_EQ(MUST(call("get_file_info", {{"path", "folder/note.md"}})),
                  fmt::format(R"({{"path":"folder/note.md","name":"note.md","is_dir":false,"size":4,"modified":{}}})",
                              reported));
    }
    EXPECT_THAT(call("get_os_info"), IsOkWith(MatchesRegex(R"re("Linux \(.+\)")re")));
}

// The time set here is 1601, where Windows file times begin. Counted in nanoseconds it is about
// -1.16e19, below the least 64-bit value of about -9.22e18, so a plain conversion would wrap round
// to a date far in the future. The reply has to be 0, as for other times before 1970.
TEST_F(FileCommands, TheZeroTimeOfAWindowsDiskDoesNotWrapAround) {
    // A file in memory, since the usual file systems cannot hold the year 1601.
    const int file = ::memfd_create("note", MFD_CLOEXEC);
    // The file in memory has no name in any folder, but this link leads to it, so the command can
    // be given a path.
    const auto path = fmt::format("/proc/self/fd/{}", file);
    const utimbuf times{0, -11'644'473'600};
    ASSERT_EQ(::utime(path.c_str(), &times), 0);
    EXPECT_THAT(MUST(call("get_file_info", {{"path", path}})), EndsWith(R"("modified":0})"));
    ::close(file);
}

TEST_F(FileCommands, RefuseWithoutDoingHarm) {
    put_file("binary", "\xFF");
    fs::create_symlink("folder", "alias");
    fs::create_directories("looped/inner");
    // The link leads from looped/inner back to looped, so a copy that followed it would go round
    // for ever.
    fs::create_symlink("..", "looped/inner/up");
    const std::string note = "folder/note.md";
    const std::string same = "Failed to copy file: source and destination are the same file";
    const std::string inside = "Failed to copy file: destination is inside the source folder";
    // Each row is a command, its arguments and the start of its error; the rest may be the
    // system's own words. "alias" is a link to "folder", so alias/note.md is the note itself and
    // alias/new lies inside the folder being copied. Copying "folder" into "." would likewise put
    // it onto itself. "folder/.." is refused because its last part is not a name that a copy could
    // bear.
    const std::tuple<std::string, Json::Object, std::string> cases[] = {
        {"read_file", {{"path", "binary"}}, "Failed to read file binary: stream did not contain valid UTF-8"},
        {"create_file", {{"path", note}}, "File already exists: " + note},
        {"create_file", {{"path", note + "/x"}}, "Failed to create directory " + note + ": "},
        {"write_file",
         {{"path", note + "/x"}, {"content", ""}},
         "Failed to write file " + note + "/x: Not a directory"},
        {"write_file_base64", {{"path", "folder/new/x"}, {"contentBase64", "QQ"}}, "Failed to decode base64: "},
        {"save_clipboard_image", {{"imageData", "data:,QQ=="}}, "Failed to decode image data: "},
        {"create_directory", {{"path", note}}, "Failed to create directory " + note + ": "},
        {"delete_file", {{"path", "missing"}}, "File does not exist: missing"},
        {"delete_directory", {{"path", note}}, "Failed to delete directory " + note + ": "},
        {"get_file_info", {{"path", "missing"}}, "File does not exist: missing"},
        {"rename_file", {{"oldPath", note}, {"newPath", "missing/x"}}, "Failed to rename " + note + " to missing/x: "},
        {"copy_file_to_vault",
         {{"src", "missing"}, {"dest", note}},
         "Failed to copy missing to " + note + ": No such file"},
        {"copy_file_to_vault", {{"src", "/dev/zero"}, {"dest", note}}, "Failed to copy /dev/zero to " + note + ": "},
        {"copy_file_to_vault", {{"src", note}, {"dest", "alias/note.md"}}, same},
        {"copy_folder_to_vault", {{"src", note}, {"destParent", "x"}}, "Source is not a directory"},
        {"copy_folder_to_vault", {{"src", "folder/.."}, {"destParent", "x"}}, "Invalid source folder name"},
        {"copy_folder_to_vault", {{"src", "folder"}, {"destParent", "."}}, same},
        {"copy_folder_to_vault", {{"src", "folder"}, {"destParent", "alias/new"}}, inside},
        {"copy_folder_to_vault",
         {{"src", "looped"}, {"destParent", "x"}},
         "Failed to copy folder: looped/inner/up holds a link back to a folder that holds it, so its copy would never "
         "end"},
    };
    for (const auto& [command, arguments, error] : cases)
        EXPECT_THAT(call(command, arguments), FailsWith(StartsWith(error))) << command;
    EXPECT_EQ(file_content(note), "kept");
    // The base64 write and the copy into alias/new both aim here. Neither may make the folder
    // before its input has been found good.
    EXPECT_FALSE(fs::exists("folder/new"));
}

// Sends every request before awaiting the first reply, so that one stuck on the pipe or on the
// endless device would be in the way of the ordinary read sent last. The pipe is opened for both
// reading and writing, which on Linux does not wait for another program to open the other end.
TEST(FileReads, APipeOrADeviceIsNeitherReadNorWrittenAndHoldsUpNothing) {
    const std::string note = put_file("vault/note.md", "kept");
    const std::string pipe = sandbox_path("vault/pipe.md");
    ::mkfifo(pipe.c_str(), 0600);
    // Open for writing and silent, as a stuck program would hold it.
    const int writer = ::open(pipe.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_NE(writer, -1);
    const std::string zeros = sandbox_path("vault/zeros.md");
    fs::create_symlink("/dev/zero", zeros);

    Driver kvaro;
    const auto pipe_read = kvaro.send("read_file", {{"path", pipe}});
    const auto device_read = kvaro.send("read_file_base64", {{"path", zeros}});
    const auto device_copy = kvaro.send("copy_file_to_vault", {{"src", zeros}, {"dest", sandbox_path("vault/c.md")}});
    // More than the pipe holds, which its silent reader would never take.
    const auto pipe_write = kvaro.send("write_file", {{"path", pipe}, {"content", std::string(100'000, 'p')}});
    const auto device_write = kvaro.send("write_file_base64", {{"path", zeros}, {"contentBase64", "QQ=="}});
    const auto copy_to_pipe = kvaro.send("copy_file_to_vault", {{"src", note}, {"dest", pipe}});
    // Sent after all the others: it is answered only if none of them holds up the commands behind
    // it.
    const auto later = kvaro.send("read_file", {{"path", note}});
    EXPECT_THAT(kvaro.await(pipe_read), FailsWith("Failed to read file " + pipe + ": Is a named pipe, not a file"));
    EXPECT_THAT(kvaro.await(device_read), FailsWith("Failed to read file " + zeros + ": Is a device, not a file"));
    EXPECT_THAT(kvaro.await(device_copy), FailsWith("Failed to copy " + zeros + " to " + sandbox_path("vault/c.md") +
                                                    ": Is a device, not a file"));
    EXPECT_THAT(kvaro.await(pipe_write), FailsWith("Failed to write file " + pipe + ": Is a named pipe, not a file"));
    EXPECT_THAT(kvaro.await(device_write), FailsWith("Failed to write file " + zeros + ": Is a device, not a file"));
    EXPECT_THAT(kvaro.await(copy_to_pipe),
                FailsWith("Failed to copy " + note + " to " + pipe + ": Is a named pipe, not a file"));
    EXPECT_THAT(kvaro.await(later), IsOkWith(R"("kept")"));
    EXPECT_FALSE(fs::exists("vault/c.md"));
    // A write that puts a new file in place of the old could have replaced the pipe without ever
    // opening it, so its kind is checked too.
    EXPECT_TRUE(fs::is_fifo(pipe));
    ::close(writer);
}

/// Runs `checks` in a child that has a tmpfs of `size` at `folder`, in mounts of its own that vanish with it. Root may
/// mount one; anyone else, where the system allows, as root of a user namespace.
void with_small_disk(const std::string& folder, const std::string& size, FunctionRef<void()> checks) {
    fs::create_directories(folder);
    // The child inherits whatever output is still buffered and flushes it itself below, so without
    // this it would be printed twice.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        // A process with several threads may not enter a new user namespace. The forked child has
        // just the one, whatever the parent runs.
        const int spaces = ::geteuid() == 0 ? CLONE_NEWNS : CLONE_NEWNS | CLONE_NEWUSER;
        // The mounts are made private before the tmpfs is added, or it could spread to the
        // parent's namespace and outlive the child.
        if (::unshare(spaces) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("small", folder.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0)
            ::_exit(77);
        checks();
        // _exit does not flush, so the messages of failed checks would be lost. The parent learns
        // of them only through the exit code: 0 for success, 1 for a failure and 77 for no mount.
        std::fflush(nullptr);
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    // The skip returns from this function only, and the calling test goes on after it. Callers
    // therefore keep all that needs the disk within `checks`.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "No file system can be mounted here";
    EXPECT_EQ(status, 0);
}

// The size of the source is compared with the free space before anything is written. Sizes are
// told in decimal units: the 2 MiB disk has 2,097,152 bytes, so 2.1 MB, and 3 << 20 is 3,145,728
// bytes, so 3.1 MB.
TEST(FileCopies, OneThatCannotFitFailsBeforeWriting) {
    const auto sparse = put_file("sparse");
    // The file claims 2^40 bytes, 1.1 TB, but takes up next to no room, since nothing is written
    // to it.
    fs::resize_file(sparse, std::uint64_t{1} << 40);
    const auto large = put_file("large", std::string(3 << 20, 'x'));
    const auto disk = sandbox_path("disk");
    with_small_disk(disk, "2m", [&] {
        put_file(disk + "/vault/kept.md", "old");
        const auto free_before = fs::space(disk).available;
        const auto start = std::chrono::steady_clock::now();
        const std::pair<std::string, std::string> cases[]{
            {sparse, ": The file is 1.1 TB, and only 2.1 MB are free on the disk it would go to"},
            {large, ": The file is 3.1 MB, and only 2.1 MB are free on the disk it would go to"},
        };
        for (const auto& [source, why] : cases) {
            // One destination replaces a note, the other needs a folder that does not exist yet.
            for (const auto& dest : {disk + "/vault/kept.md", disk + "/vault/new/copy.md"}) {
                EXPECT_THAT(copy_file_to_vault(source, dest),
                            FailsWith("Failed to copy " + source + " to " + dest + why))
                    << source;
            }
        }
        // Copying a terabyte, even of holes, would take far longer, so a quick answer shows that
        // the size was checked first.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
        EXPECT_EQ(fs::space(disk).available, free_before) << "Something was written";
        EXPECT_EQ(file_content(disk + "/vault/kept.md"), "old");
        EXPECT_FALSE(fs::exists(disk + "/vault/new/copy.md"));

        // A file of 1 MiB fits, so the same destination now takes it: the refusals above came from
        // the sizes alone.
        MUST(copy_file_to_vault(put_file("small", std::string(1 << 20, 's')), disk + "/vault/kept.md"));
        EXPECT_EQ(fs::file_size(disk + "/vault/kept.md"), 1 << 20);
    });
}

// With a claimed size of 0 the check beforehand passes, so the copy itself has to notice that the
// 16,384 bytes of the disk are not enough. The part already written must go.
TEST(FileCopies, OneThatGrowsPastTheRoomThereWasSaysSo) {
    const auto disk = sandbox_path("disk");
    with_small_disk(disk, "16k", [&] {
        // The system's own files claim no size, and give tens of kilobytes when read.
        EXPECT_THAT(copy_file_to_vault("/proc/self/smaps", disk + "/copy"),
                    FailsWith(HasSubstr(": The file grew while it was copied, to more than the 16.4 kB free on the "
                                        "disk it would go to")));
        EXPECT_FALSE(fs::exists(disk + "/copy"));
    });
}

// Each of the six files would fit on the 4 MiB disk by itself, but together they are 6,291,456
// bytes, or 6.3 MB. The refusal therefore needs the sum of the whole folder before the first file
// is copied.
TEST(FileCopies, AFolderThatCannotFitIsRefusedWholeAndAFailedCopyLeavesNothingItMade) {
    for (int number = 0; number < 6; ++number)
        put_file(fmt::format("six/sub/{}.bin", number), std::string(1 << 20, 'x'));
    put_file("broken/a.md", "a");
    put_file("broken/deep/b.md", "b");
    put_file("broken/kept.md", "new");
    // A pipe cannot be copied, so this folder fails for a reason other than its size, possibly
    // after some of its notes were copied.
    ASSERT_EQ(::mkfifo(sandbox_path("broken/deep/pipe").c_str(), 0600), 0);
    const auto disk = sandbox_path("disk");
    with_small_disk(disk, "4m", [&] {
        put_file(disk + "/vault/broken/kept.md", "old");
        const auto free_before = fs::space(disk).available;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_THAT(copy_folder_to_vault(sandbox_path("six"), disk + "/vault/new/sub"),
                    FailsWith("Failed to copy folder: The folder's files are 6.3 MB, and only 4.2 MB are free on the "
                              "disk it would go to"));
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
        EXPECT_EQ(fs::space(disk).available, free_before) << "Something was written";
        EXPECT_FALSE(fs::exists(disk + "/vault/new"));

        EXPECT_THAT(copy_folder_to_vault(sandbox_path("broken"), disk + "/vault/other/place"), Not(IsOk()));
        // Both "other" and "place" were missing, so the failed copy has to take away every folder
        // it made on the way to its destination.
        EXPECT_FALSE(fs::exists(disk + "/vault/other"));
        EXPECT_THAT(copy_folder_to_vault(sandbox_path("broken"), disk + "/vault"), Not(IsOk()));
        std::vector<std::string> left;
        for (const auto& entry : fs::recursive_directory_iterator(disk + "/vault"))
            left.push_back(entry.path().lexically_relative(disk).string());
        // Here vault/broken was there before with its note, so both stay, while a.md and deep must
        // not be left behind.
        EXPECT_THAT(left, ::testing::UnorderedElementsAre("vault/broken", "vault/broken/kept.md"));
    });
}

// Copies a folder with links that lead nowhere over one that holds older notes. The copy fails at
// such a link, and by then some notes may have been replaced, so those have to get their old text
// back.
TEST_F(FileCommands, AFailedMergeKeepsWhatItWouldHaveReplaced) {
    struct Case {
        const char* what;
        // Names in the source that are links to nothing.
        std::vector<std::string> broken;
        // Names that have an older note in the vault. One that is also in `broken` has a dead link
        // as its source.
        std::vector<std::string> replaced;
    };
    // Several notes, so that some come before the failure in whatever order a folder lists them.
    const std::vector<std::string> notes{"keep.md", "1.md", "2.md", "3.md", "4.md", "5.md", "6.md"};
    const auto with = [&](std::vector<std::string> more) {
        more.insert(more.end(), notes.begin(), notes.end());
        return more;
    };
    const Case cases[] = {
        {"links that lead nowhere beside notes", {"gone", "lost.md"}, notes},
        {"a note that leads nowhere among notes", {"b.md"}, with({"b.md"})},
        {"a nested note that leads nowhere", {"z/deep.md"}, with({"z/deep.md"})},
    };
    for (const auto& [what, broken, replaced] : cases) {
        fs::remove_all("notes");
        fs::remove_all("vault");
        // Some folders list the newest first: the notes that copy are made last.
        for (const auto& name : broken) {
            fs::create_directories(fs::path("notes/" + name).parent_path());
            fs::create_symlink("nowhere", "notes/" + name);
        }
        for (const auto& name : replaced) {
            // Writing through the dead link would create the file it points to, and the copy would
            // no longer fail.
            if (!fs::is_symlink("notes/" + name))
                put_file("notes/" + name, "new " + name);
            put_file("vault/notes/" + name, "old " + name);
        }
        EXPECT_THAT(call("copy_folder_to_vault", {{"src", "notes"}, {"destParent", "vault"}}),
                    FailsWith(HasSubstr("os error 2")))
            << what;
        std::vector<std::string> left;
        // Gathers every regular file with its text, as in "1.md: old 1.md". The comparison thus
        // finds a lost note, a new text and a leftover temporary file alike.
        for (const auto& entry : fs::recursive_directory_iterator("vault"))
            if (entry.is_regular_file())
                left.push_back(fmt::format("{}: {}", entry.path().lexically_relative("vault/notes").string(),
                                           file_content(entry.path().string())));
        std::vector<std::string> kept;
        for (const auto& name : replaced)
            kept.push_back(fmt::format("{}: old {}", name, name));
        EXPECT_THAT(left, UnorderedElementsAreArray(kept)) << what;
    }
}

// Limits files to two bytes, so that writing the eight of "too long" breaks off partway, as on a
// full disk. The old text must still be there afterwards.
TEST_F(FileCommands, AFailedWriteKeepsTheNote) {
    rlimit usual{};
    ::getrlimit(RLIMIT_FSIZE, &usual);
    // The hard limit stays as it was, since a process without privileges could not raise it again.
    const rlimit tiny{2, usual.rlim_max};
    // Going past the limit raises SIGXFSZ, which by default ends the process. Ignored, it leaves
    // the write to fail with an error. Both this and the limit hold for the whole process, so they
    // are put back before anything is checked.
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &tiny);
    const auto reply = call("write_file", {{"path", "folder/note.md"}, {"content", "too long"}});
    ::setrlimit(RLIMIT_FSIZE, &usual);
    std::signal(SIGXFSZ, handler);

    EXPECT_THAT(reply, FailsWith(StartsWith("Failed to write file folder/note.md: ")));
    EXPECT_EQ(file_content("folder/note.md"), "kept");
}

TEST_F(FileCommands, DeletingALinkSparesItsTarget) {
    fs::create_directory("holder");
    // Three links lead to the same folder: one deleted by name, one with a slash after it and one
    // inside a folder that is deleted whole.
    for (const char* link : {"one", "two", "holder/three"})
        fs::create_symlink(sandbox_path("folder"), link);
    fs::create_symlink("nowhere", "dangling");

    for (const auto& [command, path] : {std::pair{"delete_file", "one"},
                                        {"delete_directory", "two/"},
                                        {"delete_file", "holder"},
                                        {"delete_file", "dangling"}}) {
        MUST(call(command, {{"path", path}}));
        // symlink_status looks at the link and not at its target. Plain exists would call the
        // dangling link missing even before it was deleted.
        EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << path;
    }
    EXPECT_EQ(file_content("folder/note.md"), "kept");
}

TEST_F(FileCommands, CopyingAFolderMergesIt) {
    const std::string large(200'000, 'x');
    fs::permissions(put_file("folder/deep/.run", large), fs::perms(0750));
    put_file("vault/folder/note.md", "replaced");
    put_file("vault/folder/own.md", "own");

    // The slash at the end must not cost the folder its name: the copy still goes to vault/folder.
    // Notes in both are replaced, those only in the vault stay, and hidden files come along with
    // their mode.
    MUST(call("copy_folder_to_vault", {{"src", "folder/"}, {"destParent", "vault"}}));
    EXPECT_EQ(file_content("vault/folder/note.md"), "kept");
    EXPECT_EQ(file_content("vault/folder/own.md"), "own");
    EXPECT_EQ(file_content("vault/folder/deep/.run"), large);
    EXPECT_EQ(file_mode("vault/folder/deep/.run"), 0750u);
}

}  // namespace
}  // namespace kvaro
