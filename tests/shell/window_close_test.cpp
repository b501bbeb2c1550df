/*
 * Checks that closing the window asks the running meeting bot to stop.
 */
#include "meetings/bot_slot.h"
#include "shell/backend.h"
#include "support/matchers.h"
#include "support/sandbox.h"

namespace kvaro::testing {
namespace {

TEST(WindowClose, EndsTheMeetingBot) {
    Backend backend({}, [](std::string_view, const std::string&) {}, [] {});
    // `sleep` takes the browser's place, which is enough because only the bot's stop token is
    // looked at.
    const BotLaunch bot = store_meet_chrome_child(
        backend.app(), MUST(BotBrowser::start("sleep", {"600"}, MUST(BrowserProfile::create_throwaway("bot-")))));

    backend.on_window_closed();
    EXPECT_TRUE(eventually([&] { return bot.ended.stop_requested(); }));
}

}  // namespace
}  // namespace kvaro::testing
