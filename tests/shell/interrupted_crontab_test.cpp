#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <random>
#include <thread>

#include "base/text.h"
#include "json/json.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "support/driver.h"
#include "support/fake_crontab.h"
#include "support/matchers.h"
#include "support/sandbox.h"

namespace kvaro::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int user_line_count = 600;

/// Each 256 bytes long, so that a table cut at the size of a pipe ends just after one of them: the cut that even a
/// crontab which refuses a table without its last line feed would install.
std::string user_lines() {
    std::string lines;
    for (int line = 0; line < user_line_count; ++line) {
        auto text = fmt::format("{} 3 * * * /usr/local/bin/backup --quiet --into /srv/backups/{} ", line % 60, line);
        text.resize(255, 'x');
        lines += text + '\n';
    }
    return lines;
}

/// Our schtasks and a crontab that waits as long as the file "delay" says before it takes a new table. Both note
/// their starts, so that what a kill leaves running can be awaited.
class InterruptedCrontab : public ::testing::Test {
protected:
    InterruptedCrontab() {
        for (const char* program : {"schtasks", "crontab"})
            fs::create_directories(sandbox_path(fmt::format("started/{}", program)));
        fs::rename(sandbox_path("bin/crontab"), sandbox_path("bin/crontab-stand-in"));
        install_program("schtasks", fmt::format("echo >'{}'/$$\nexec '{}' \"$@\"", sandbox_path("started/schtasks"),
                                                KVARO_SCHTASKS_PATH));
        install_program("crontab", fmt::format("echo >'{0}'/$$\n[ \"$1\" = -l ] || sleep \"$(cat '{1}')\"\n"
                                               "exec '{2}' \"$@\"",
                                               sandbox_path("started/crontab"), sandbox_path("delay"),
                                               sandbox_path("bin/crontab-stand-in")));
        set_delay("0");

        const Arguments schedule{{"name", "Backup"},
                                 {"description", ""},
                                 {"scriptContent", "#!/bin/sh"},
                                 {"cronExpression", "0 9 * * *"},
                                 {"humanReadable", "At nine"}};
        id_ = MUST(json::parse(MUST(driver_->call("create_schedule", schedule))))["id"].string_or("");
        put_file(crontab_path(), user_lines() + file_content(crontab_path()));
        await_stragglers();
    }

    static void set_delay(std::string_view seconds) { put_file(sandbox_path("delay"), seconds); }

    /// The schtasks that the toggle starts.
    int toggle(bool enabled) { return change("toggle_schedule", {{"id", id_}, {"enabled", enabled}}); }

    /// The schtasks that the change starts.
    int change(std::string_view command, const Arguments& arguments) {
        const auto before = noted("schtasks");
        request_ = driver_->send(command, arguments);
        int started = 0;
        EXPECT_TRUE(eventually([&] {
            for (const int process : noted("schtasks")) {
                if (std::ranges::find(before, process) == before.end())
                    started = process;
            }
            return started != 0;
        }));
        return started;
    }

    static std::vector<int> noted(const char* program) {
        std::vector<int> processes;
        for (const auto& entry : fs::directory_iterator(sandbox_path(fmt::format("started/{}", program))))
            processes.push_back(std::stoi(entry.path().filename().string()));
        return processes;
    }

    /// A crontab that a killed schtasks left may still be installing the table, and may not yet have noted its start:
    /// it holds the table's lock from before it starts, as Kvaro's next change would wait for it.
    static void await_stragglers() {
        for (const char* program : {"schtasks", "crontab"}) {
            for (const int process : noted(program)) {
                const std::string stat = fmt::format("/proc/{}/stat", process);
                EXPECT_TRUE(eventually([&] { return !fs::exists(stat) || file_content(stat).contains(") Z "); }));
                fs::remove(sandbox_path(fmt::format("started/{}/{}", program, process)));
            }
            if (program == std::string_view("schtasks"))
                std::ignore = MUST(platform::FileLock::acquire(home_path(".kvaro/crontab.lock")));
        }
    }

    /// The table with our line switched on or off.
    static std::string switched(const std::string& table, bool enabled) {
        auto lines = split(strip_suffix(table, "\n").value_or(table), '\n');
        std::string ours(lines.back());
        lines.pop_back();
        if (enabled && ours.starts_with("#off "))
            ours.erase(0, 5);
        else if (!enabled && !ours.starts_with("#off "))
            ours.insert(0, "#off ");
        return join(lines, "\n") + '\n' + ours + '\n';
    }

    std::optional<Driver> driver_{std::in_place};
    std::string id_;
    Driver::RequestId request_{};
};

TEST_F(InterruptedCrontab, AKillAtAnyMomentLeavesTheOldTableOrTheNewOneWhole) {
    set_delay("0.02");
    std::mt19937 random(27);
    int old_tables = 0;
    int new_tables = 0;
    int others = 0;
    for (int kill = 0; kill < 100; ++kill) {
        const std::string before = file_content(crontab_path());
        const bool enabled = kill % 2 == 0;
        const int schtasks = toggle(enabled);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 60'000));
        ::kill(schtasks, random() % 2 == 0 ? SIGTERM : SIGKILL);
        std::ignore = driver_->await(request_);
        await_stragglers();

        const std::string after = file_content(crontab_path());
        if (after == before)
            ++old_tables;
        else if (after == switched(before, enabled))
            ++new_tables;
        else
            ++others;
        ASSERT_TRUE(after.starts_with(user_lines())) << "after kill " << kill << ", " << after.size() << " bytes";
    }
    std::cout << fmt::format("100 kills: {} left the old table, {} the new one, {} another\n", old_tables, new_tables,
                             others);
    EXPECT_EQ(others, 0);
    EXPECT_GT(old_tables, 0) << "No kill landed before the table was installed";
    EXPECT_GT(new_tables, 0) << "No kill came late enough for the new table";
}

TEST_F(InterruptedCrontab, ADeleteKilledAtAnyMomentLeavesTheScheduleWholeOrGoneAndSaysWhatHappened) {
    const std::string index = home_path(".local/share/com.orrinvale.kvaro/schedules/index.json");
    const Arguments schedule{{"name", "Backup"},
                             {"description", ""},
                             {"scriptContent", "#!/bin/sh"},
                             {"cronExpression", "0 9 * * *"},
                             {"humanReadable", "At nine"}};
    // A crontab that takes a second to install: the kills land before it starts, while it runs and after it ends.
    for (const auto delay : {0ms, 100ms, 400ms, 900ms, 1300ms}) {
        SCOPED_TRACE(delay.count());
        set_delay("1");
        const int schtasks = change("delete_schedule", {{"id", id_}});
        std::this_thread::sleep_for(delay);
        ::kill(schtasks, SIGKILL);
        const auto reply = driver_->await(request_);
        if (!reply) {
            EXPECT_THAT(reply.error().text, ::testing::HasSubstr("signal 9")) << reply.error().text;
        }
        await_stragglers();
        set_delay("0");
        driver_->quit();
        driver_.reset();
        driver_.emplace();
        const bool listed = file_content(index).contains(id_);
        EXPECT_EQ(file_content(crontab_path()).contains(id_), listed) << "listed " << listed;
        EXPECT_EQ(listed, !reply.has_value());
        EXPECT_TRUE(file_content(crontab_path()).starts_with(user_lines()));
        if (!listed)
            id_ = MUST(json::parse(MUST(driver_->call("create_schedule", schedule))))["id"].string_or("");
        await_stragglers();
    }
}

TEST_F(InterruptedCrontab, AQuitWhileTheTableIsWrittenKeepsTheOldOne) {
    // Longer than the quit waits for schtasks.
    set_delay("10");
    const std::string before = file_content(crontab_path());
    toggle(false);
    ASSERT_TRUE(eventually([] { return !noted("crontab").empty(); }));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(driver_->quit(), 0);
    await_stragglers();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "The crontab was left to run on";
    const std::string after = file_content(crontab_path());
    EXPECT_TRUE(after == before) << after.size() << " bytes of " << before.size();
    EXPECT_THAT(MUST(platform::list_directory(home_path(".kvaro"))),
                ::testing::ElementsAre(platform::DirectoryEntry{"crontab.lock", platform::FileKind::File}));
}

}  // namespace
}  // namespace kvaro::testing
