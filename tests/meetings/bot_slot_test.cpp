#include "meetings/bot_slot.h"

#include <chrono>
#include <functional>
#include <thread>

#include "base/text.h"
#include "meetings/commands.h"
#include "meetings/meet_os_recording.h"
#include "platform/files.h"
#include "support/matchers.h"
#include "support/sandbox.h"
#include "support/test_app.h"

namespace kvaro::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::IsEmpty;
using ::testing::Not;

/// Has a helper that only SIGKILL ends, saves when asked to quit, and exits when the file "close" appears.
constexpr std::string_view browser_script = R"(cd "$1"
trap 'echo >saved; exit' INT
(trap '' TERM; exec sleep 600) &
echo $$ $! >pids.new && mv pids.new pids
until [ -e close ]; do sleep 0.02; done
)";

struct Launched : BotLaunch {
    std::string profile;
    std::vector<std::string> process_ids;

    std::ptrdiff_t running_processes() const {
        return std::ranges::count_if(process_ids, [](const std::string& process_id) {
            const auto status = platform::read_file("/proc/" + process_id + "/stat");
            return status && !status->contains(") Z ");
        });
    }
};

class BotSlot : public ::testing::Test {
protected:
    BotSlot() { start_kvaro(); }

    void start_kvaro() { add_meeting_commands(kvaro_.emplace().commands); }
    App& app() { return kvaro_->app; }

    Launched launch(BrowserProfile profile = MUST(BrowserProfile::create_throwaway("bot-"))) {
        const std::string folder = profile.path();
        Launched launched{
            store_meet_chrome_child(app(), MUST(BotBrowser::start(browser_, {folder}, std::move(profile)))), folder};
        EXPECT_TRUE(eventually([&] { return platform::exists(folder + "/pids"); }));
        const std::string pids = file_content(folder + "/pids");
        for (const std::string_view process_id : split_whitespace(pids))
            launched.process_ids.emplace_back(process_id);
        EXPECT_EQ(launched.running_processes(), 2);
        EXPECT_EQ(file_mode(folder), 0700U);
        return launched;
    }

    void record(LaunchId id) { start_meet_recording_if_current(app(), id, sandbox_path("rec"), "Sync", "e"); }

    bool is_recording() {
        auto& recording = app().state<MeetRecordingState>();
        const std::scoped_lock lock(recording.mutex);
        return recording.active.has_value();
    }

    const std::string browser_ = install_program("browser", browser_script);
    std::optional<TestApp> kvaro_;
};

TEST_F(BotSlot, EveryEndLeavesNoProcessProfileOrRecording) {
    const std::pair<std::string_view, std::function<void(const Launched&)>> ends[] = {
        {"killed", [&](const Launched&) { kill_meet_chrome_child(app()); }},
        {"killed by id", [&](const Launched& bot) { kill_meet_chrome_child_if_current(app(), bot.id); }},
        {"replaced", [&](const Launched&) { launch(); }},
        {"closed by the user",
         [&](const Launched& bot) {
             put_file(bot.profile + "/close");
             EXPECT_TRUE(eventually([&] { return bot.ended.stop_requested(); }));
         }},
        {"Quit", [&](const Launched&) { start_kvaro(); }},
    };
    for (const auto& [name, end] : ends) {
        SCOPED_TRACE(name);
        const Launched bot = launch();
        record(bot.id);
        EXPECT_TRUE(is_recording());
        EXPECT_FALSE(bot.ended.stop_requested());

        end(bot);
        EXPECT_TRUE(bot.ended.stop_requested());
        record(bot.id);  // Waits for the slot, and must find the launch over.
        EXPECT_FALSE(is_recording());
        EXPECT_FALSE(platform::exists(bot.profile));
        EXPECT_TRUE(eventually([&] { return bot.running_processes() == 0; }));
    }
}

TEST_F(BotSlot, AReplacedLaunchCannotDisturbTheNext) {
    const Launched old = launch();
    const Launched bot = launch();
    record(old.id);
    EXPECT_FALSE(is_recording());

    record(bot.id);
    kill_meet_chrome_child_if_current(app(), old.id);
    EXPECT_FALSE(bot.ended.stop_requested());
    EXPECT_TRUE(is_recording());
    EXPECT_EQ(bot.running_processes(), 2);
}

TEST_F(BotSlot, TheUsersBrowserMaySaveAndKeepsItsProfile) {
    const Launched own = launch(MUST(BrowserProfile::create_persistent()));
    kvaro_.reset();
    EXPECT_TRUE(eventually([&] { return own.running_processes() == 0; }));
    EXPECT_TRUE(platform::exists(MUST(BrowserProfile::create_persistent()).path() + "/saved"));
}

TEST_F(BotSlot, NothingThatTheWindowAsksOfAJoinWaitsForAMeetingBeingLeft) {
    // Asked to quit, it takes most of the second that it is given.
    const std::string slow = install_program("slow-browser", R"(cd "$1"
trap 'echo >leaving; sleep 0.8; exit' INT
echo >ready
until [ -e close ]; do sleep 0.02; done
)");
    BrowserProfile profile = MUST(BrowserProfile::create_persistent());
    const std::string folder = profile.path();
    store_meet_chrome_child(app(), MUST(BotBrowser::start(slow, {folder}, std::move(profile))));
    ASSERT_TRUE(eventually([&] { return platform::exists(folder + "/ready"); }));
    std::jthread leave([&] { kill_meet_chrome_child(app()); });
    ASSERT_TRUE(eventually([&] { return platform::exists(folder + "/leaving"); }));

    const auto asked = std::chrono::steady_clock::now();
    auto join = kvaro_->send("join_conference_bot", {{"joinUrl", "https://example.com/not-a-meeting"}});
    EXPECT_TRUE(meeting_in_progress(app()));
    EXPECT_FALSE(StartingJoin::unless_in_progress(app()));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 100ms);
    EXPECT_THAT(join.get(), Not(IsOk()));

    leave.join();
    EXPECT_FALSE(meeting_in_progress(app()));
}

TEST_F(BotSlot, JoinStatesNeedAnEvent) {
    emit_join_state(app(), std::nullopt, JoinPhase::InCall);
    emit_join_state(app(), "", JoinPhase::InCall);
    emit_join_state(app(), "e1", JoinPhase::LobbyTimeout);
    EXPECT_EQ(json::to_text(kvaro_->events.next("meet-bot:join-state")), R"({"eventId":"e1","phase":"lobby_timeout"})");
    EXPECT_THAT(kvaro_->events.take_all("meet-bot:join-state"), IsEmpty());
}

}  // namespace
}  // namespace kvaro::testing
