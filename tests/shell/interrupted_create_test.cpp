#include <atomic>
#include <csignal>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include "platform/files.h"
#include "platform/paths.h"
#include "support/build.h"
#include "support/driver.h"
#include "support/git.h"
#include "support/matchers.h"
#include "support/sandbox.h"
#include "vault/git_ops.h"

namespace kvaro::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// The sanitizers make each start of the driver slow enough that two hundred would not fit the test's time while the
// other tests run beside it.
constexpr int kills = is_sanitized ? 20 : 200;
const std::string large_text(4 << 20, 'n');

std::set<std::string> scratch_files(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (platform::is_scratch_name(entry.path().filename().string()))
            names.insert(entry.path().filename().string());
    }
    return names;
}

/// Waits until the save has begun to write in `folder`: a new scratch file or, for a file it creates, that file.
/// Until the save has begun to write. Its scratch file can come and go between two looks on a busy computer, and
/// then its answer says that it is done.
void await_writing(const Driver& driver, Driver::RequestId request, const std::string& folder,
                   const std::set<std::string>& before, const std::string& created) {
    const auto begun = [&] {
        return (!created.empty() && fs::exists(created)) ||
               std::ranges::any_of(scratch_files(folder), [&](const auto& name) { return !before.contains(name); });
    };
    while (!driver.has_ended() && !begun() && !driver.has_reply(request)) {
    }
}

/// How long a whole save takes once it has begun to write, so that kills can land anywhere in its writing.
std::chrono::microseconds writing_time(const std::string& folder, const char* command, const Arguments& arguments,
                                       const std::string& created = {}) {
    Driver driver;
    const auto before = scratch_files(folder);
    const auto request = driver.send(command, arguments);
    await_writing(driver, request, folder, before, created);
    const auto start = std::chrono::steady_clock::now();
    MUST(driver.await(request));
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
}

/// Lands the kill at a random moment of a save's writing, or a little after it.
void kill_while_writing(Driver& driver, const char* command, const Arguments& arguments, const std::string& folder,
                        const std::string& created, std::chrono::microseconds spread, std::mt19937& random) {
    const auto before = scratch_files(folder);
    const auto request = driver.send(command, arguments);
    await_writing(driver, request, folder, before, created);
    const auto delay = std::uniform_int_distribution<std::int64_t>(0, spread.count() * 5 / 4)(random);
    std::this_thread::sleep_for(std::chrono::microseconds(delay));
    ::kill(driver.process_id(), SIGKILL);
    EXPECT_EQ(driver.quit(), 128 + SIGKILL);
}

struct Outcomes {
    const char* before = "no file";
    int none = 0;
    int whole = 0;
    int partial = 0;
    std::size_t scratch_left = 0;

    void count(const std::string& path, const std::string& expected) {
        if (!fs::exists(path))
            ++none;
        else if (file_content(path) == expected)
            ++whole;
        else
            ++partial;
    }
};

void PrintTo(const Outcomes& outcomes, std::ostream* out) {
    *out << fmt::format("{} kills: {} left {}, {} the whole file, {} a part; {} scratch files left behind",
                        outcomes.none + outcomes.whole + outcomes.partial, outcomes.none, outcomes.before,
                        outcomes.whole, outcomes.partial, outcomes.scratch_left);
}

TEST(InterruptedCreate, AKillLeavesNoFileOrTheWholeOne) {
    const auto folder = home_path("vault");
    fs::create_directories(folder);
    const auto spread = writing_time(folder, "create_file", {{"path", "home/vault/first.md"}, {"content", large_text}});
    std::mt19937 random(1);
    Outcomes outcomes;
    for (int kill = 0; kill < kills; ++kill) {
        // Starting sweeps away what the kill before left, at the first save in the folder.
        Driver driver;
        const auto name = fmt::format("note-{}.md", kill);
        kill_while_writing(driver, "create_file", {{"path", "home/vault/" + name}, {"content", large_text}}, folder,
                           platform::join_path(folder, name), spread, random);
        outcomes.count(platform::join_path(folder, name), large_text);
        outcomes.scratch_left += scratch_files(folder).size();
    }
    std::cout << ::testing::PrintToString(outcomes) << "; writing took " << spread << '\n';
    EXPECT_EQ(outcomes.partial, 0) << ::testing::PrintToString(outcomes);
    EXPECT_GT(outcomes.none, 0) << "No kill landed before the end";
    EXPECT_GT(outcomes.whole, 0) << "No create finished";

    Driver restarted;
    MUST(restarted.call("create_file", {{"path", "home/vault/last.md"}, {"content", "x"}}));
    EXPECT_THAT(scratch_files(folder), ::testing::IsEmpty());
}

TEST(InterruptedCreate, SavesKilledDuringCommitsNeverFailOneNorReachTheRemote) {
    GitRemote remote;
    const auto clone = remote.clone("home/vault");
    const auto note = platform::join_path(clone, "note.md");
    const auto spread = writing_time(clone, "write_file", {{"path", "home/vault/note.md"}, {"content", large_text}});
    std::atomic<bool> killing = true;
    std::atomic<int> commits = 0;
    std::jthread committer([&] {
        while (killing) {
            EXPECT_THAT(git_commit_and_push(clone, {"."}, "Save"), IsOk());
            ++commits;
        }
    });

    std::mt19937 random(2);
    Outcomes outcomes{.before = "the old content"};
    for (int kill = 0; kill < kills; ++kill) {
        Driver driver;
        const auto text = fmt::format("{}\n{}", kill, large_text);
        kill_while_writing(driver, "write_file", {{"path", "home/vault/note.md"}, {"content", text}}, clone, {}, spread,
                           random);
        outcomes.scratch_left += scratch_files(clone).size();
        const auto content = file_content(note);
        if (content == text)
            ++outcomes.whole;
        else if (content.ends_with(large_text) || content == "first\n")
            ++outcomes.none;  // The old content.
        else
            ++outcomes.partial;
    }
    killing = false;
    committer.join();
    std::cout << ::testing::PrintToString(outcomes) << "; " << commits << " commits; writing took " << spread << '\n';
    EXPECT_EQ(outcomes.partial, 0) << ::testing::PrintToString(outcomes);
    EXPECT_GT(outcomes.scratch_left, 0) << "No kill left a scratch file, so none was kept out of git";
    MUST(git_commit_and_push(clone, {"."}, "Last"));
    EXPECT_THAT(git(remote.url(), {"log", "--all", "--name-only", "--format="}), Not(HasSubstr(".kvaro-")));
}

}  // namespace
}  // namespace kvaro::testing
