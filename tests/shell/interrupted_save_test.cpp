/*
 * Saves four kinds of document through a driver process and checks that a save which is killed or
 * runs out of disk leaves content that is whole. The table of documents gives each kind its file,
 * its commands and a function that builds the save's arguments, and both tests run once for each
 * entry. The kill test watches the document's folder, so that the save's own file events bring the
 * kill; the disk test gives the driver a small disk as its home. Both first save a short text, so
 * that there is an old file to keep.
 */
#include <csignal>
#include <filesystem>

#include <fcntl.h>

#include "chat/conversation_records.h"
#include "platform/linux/descriptor.h"
#include "platform/paths.h"
#include "settings/app_settings.h"
#include "support/driver.h"
#include "support/matchers.h"
#include "support/sandbox.h"

namespace kvaro::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr size_t kibibyte = 1024;

/// One kind of file that the user cannot afford to lose.
struct Document {
    const char* name;
    /// Within the home folder.
    const char* path;
    const char* save_command;
    // A plain function pointer, so the lambdas in the table may not capture; the text is the one
    // part that varies between saves.
    Arguments (*save_arguments)(const std::string& text);
    const char* load_command;
    // Stays an empty object for load commands that the table gives no arguments.
    const char* load_arguments = "{}";
};

// GoogleTest finds this by its name and the argument's namespace. PrintToStringParamName makes the
// test's suffix from it, so a name must be unique in the table and hold just letters, digits and
// underscores.
void PrintTo(const Document& document, std::ostream* out) {
    *out << document.name;
}

template <class Record>
Arguments record_argument(std::string_view key, const Record& record) {
    // Doubled braces are literal ones to fmt: the key "settings" gives {"settings":R}, where R is
    // the record's own JSON.
    return fmt::format(R"({{"{}":{}}})", key, json::to_text(record));
}

const Document documents[] = {
    {"Note", "vault/note.md", "write_file",
     [](const std::string& text) { return Arguments{{"path", "home/vault/note.md"}, {"content", text}}; }, "read_file",
     R"({"path":"home/vault/note.md"})"},
    {"Settings", ".local/share/com.orrinvale.kvaro/settings.json", "save_settings",
     [](const std::string& text) { return record_argument("settings", AppSettings{.selected_model = text}); },
     "load_settings"},
    {"Conversation", ".local/share/com.orrinvale.kvaro/conversations/c.json", "save_conversation",
     [](const std::string& text) { return record_argument("conversation", Conversation{.id = "c", .title = text}); },
     "load_conversation", R"({"conversationId":"c"})"},
    {"SchedulesIndex", ".local/share/com.orrinvale.kvaro/schedules/index.json", "create_schedule",
     [](const std::string& text) {
         return Arguments{{"name", "Daily"},
                          {"description", text},
                          {"scriptContent", "#!/bin/sh"},
                          {"cronExpression", "0 9 * * *"},
                          {"humanReadable", "At nine"}};
     },
     "list_schedules"},
};

class InterruptedSave : public ::testing::TestWithParam<Document> {
protected:
    // Hands a failure back instead of ending the test, since the full disk test looks at the
    // error's text.
    static Result<std::string> save(Driver& driver, const std::string& text) {
        return driver.call(GetParam().save_command, GetParam().save_arguments(text));
    }

    static std::string load(Driver& driver) {
        return MUST(driver.call(GetParam().load_command, GetParam().load_arguments));
    }

    const std::string path = home_path(GetParam().path);
    // 262144 bytes of one letter. A load contains this text only if the whole run survived, so a
    // cut file cannot pass for the new one.
    const std::string new_text = std::string(256 * kibibyte, 'n');
};

/// Has the kernel itself send SIGKILL at the first such event in the folder, so that no race decides where it lands.
platform::Descriptor kill_on(int event, const std::string& folder, const Driver& driver) {
    // The watch lasts as long as this descriptor is open, so the caller must hold on to the result
    // until the kill has come.
    auto trap = MUST(platform::Descriptor::open(folder, O_RDONLY | O_DIRECTORY));
    // Owner and signal are set before the watch is armed; otherwise an early event would be
    // reported as the default SIGIO, and not to the driver.
    if (::fcntl(trap.get(), F_SETOWN, driver.process_id()) == -1 || ::fcntl(trap.get(), F_SETSIG, SIGKILL) == -1 ||
        ::fcntl(trap.get(), F_NOTIFY, event) == -1)
        abandon_test("Cannot watch " + folder);
    return trap;
}

TEST_P(InterruptedSave, AKillLeavesTheOldFileOrTheNewOneWhole) {
    // Returns the file as it was before the killed save. The first save must be done before the
    // trap is set: it makes the folder that the trap opens, and its own events would otherwise
    // kill the driver.
    const auto kill_while_saving = [&](int event) {
        Driver driver;
        MUST(save(driver, "old"));
        std::string before = file_content(path);
        const auto trap = kill_on(event, platform::parent_path(path), driver);
        driver.send(GetParam().save_command, GetParam().save_arguments(new_text));
        EXPECT_TRUE(eventually([&] {  // Quitting any sooner would interrupt the save in an orderly way.
            // A killed process stays a zombie, state Z, until its parent collects it, so its entry
            // in /proc can still be read here.
            return file_content(fmt::format("/proc/{}/stat", driver.process_id())).contains(") Z ");
        }));
        // The shell's convention for death by signal: 128 + 9 = 137. Any other status means that
        // the driver ended in another way.
        EXPECT_EQ(driver.quit(), 128 + SIGKILL);
        return before;
    };

    // Both events come before the new text takes the file's name, so the old bytes must still be
    // there.
    for (const int event : {DN_CREATE, DN_MODIFY}) {
        const std::string before = kill_while_saving(event);
        EXPECT_TRUE(file_content(path) == before) << "killed at event " << event;
    }

    // The rename is reported once it has been done, so by this kill the new text must be in place,
    // and a fresh driver must load it whole.
    kill_while_saving(DN_RENAME);
    Driver restarted;
    EXPECT_TRUE(load(restarted).contains(new_text));
}

TEST_P(InterruptedSave, AFullDiskIsReportedAndLeavesTheOldFile) {
    if (!can_isolate())
        GTEST_SKIP() << "A disk of our own needs a mount namespace";
    Driver driver(Isolated{R"(mount -t tmpfs -o size=4m none "$HOME")"});
    MUST(save(driver, "old"));
    const std::string loaded = load(driver);

    // The tmpfs is mounted in the driver's own namespace, so the test reaches its files through
    // the process's root in /proc; the plain path would lead to another disk.
    const std::string drivers_root = fmt::format("/proc/{}/root", driver.process_id());
    const std::string file = drivers_root + path;
    const std::string before = file_content(file);
    const std::string filler = drivers_root + home_path("filler");
    // Measured once, after the old file is in place. Each round writes a filler of this size less
    // the room it wants to leave.
    const auto available = fs::space(file).available;

    // The new text needs 262144 bytes, so it fails both with nothing free and with 131072 free,
    // where part of it can be written before the disk is full.
    for (const size_t room : {size_t{0}, new_text.size() / 2}) {
        SCOPED_TRACE(fmt::format("{} bytes free", room));
        put_file(filler, std::string(available - room, 'f'));
        EXPECT_THAT(save(driver, new_text), FailsWith(HasSubstr("No space left on device")));
        ASSERT_TRUE(file_content(file) == before);
        EXPECT_EQ(load(driver), loaded);
        EXPECT_EQ(fs::space(file).available, room) << "The failed save left something behind";
    }

    // The same driver goes on, which shows that the failed saves did not keep it from saving
    // later.
    fs::remove(filler);
    MUST(save(driver, new_text));
    EXPECT_TRUE(load(driver).contains(new_text));
}

INSTANTIATE_TEST_SUITE_P(Each, InterruptedSave, ::testing::ValuesIn(documents), ::testing::PrintToStringParamName());

}  // namespace
}  // namespace kvaro::testing
