#include "meetings/bot_browser.h"

#include "meetings/commands.h"
#include "platform/files.h"
#include "support/matchers.h"
#include "support/sandbox.h"
#include "support/test_app.h"

namespace kvaro::testing {
namespace {

using ::testing::IsEmpty;
using ::testing::StartsWith;

/// Hides the machine's own browsers too.
void install_only(const std::vector<std::string>& programs) {
    set_environment("PATH", sandbox_path("bin"));
    for (const auto& entry : MUST(platform::list_directory(sandbox_path("bin"))))
        MUST(platform::remove_file(sandbox_path("bin/" + entry.name)));
    for (const std::string& program : programs)
        install_program(program, "");
}

TEST(BotBrowser, FindsTheBrowserOfTheSetting) {
    const struct {
        std::optional<std::string> setting;
        std::vector<std::string> installed;
        std::string found;
    } cases[] = {
        {std::nullopt, {"chromium", "google-chrome-stable"}, "google-chrome-stable"},
        {std::nullopt, {"chromium-browser", "brave"}, "chromium-browser"},
        {" \u00a0", {"chromium"}, "chromium"},
        {" Google_Chrome ", {"google-chrome-stable", "google-chrome"}, "google-chrome"},
        {"EDGE", {"google-chrome", "microsoft-edge-stable"}, "microsoft-edge-stable"},
        {"msedge", {"microsoft-edge"}, "microsoft-edge"},
        {"brave", {"brave", "brave-browser"}, "brave-browser"},
        {"chromium", {"google-chrome", "chromium"}, "chromium"},
    };
    for (const auto& [setting, installed, found] : cases) {
        install_only(installed);
        EXPECT_THAT(resolve_meet_browser(setting), IsOkWith(sandbox_path("bin/" + found)));
    }
    EXPECT_EQ(browser_private_flag(meet_browser_key(" Microsoft_Edge ")), "--inprivate");
    EXPECT_EQ(browser_private_flag(meet_browser_key(std::nullopt)), "--incognito");
}

TEST(BotBrowser, NeverSubstitutesForABrowserThatWasChosen) {
    const struct {
        std::optional<std::string> setting;
        std::string installed;
        std::string error;
    } cases[] = {
        {std::nullopt, "brave", "Google Chrome not found"},
        {"chrome", "chromium", "Google Chrome not found"},
        {"edge", "chromium", "Microsoft Edge not found"},
        {"brave", "chromium", "Brave Browser not found"},
        {"chromium", "google-chrome", "Chromium not found"},
        {"Firefox", "firefox", "Unknown Meet browser firefox. Use chrome, edge, brave, or chromium."},
    };
    for (const auto& [setting, installed, error] : cases) {
        install_only({installed});
        EXPECT_THAT(resolve_meet_browser(setting), FailsWith(StartsWith(error)));
    }
}

TEST(BotBrowser, TheChromeCheckCountsChromeAlone) {
    TestApp kvaro;
    add_meeting_commands(kvaro.commands);
    install_only({"chromium"});
    EXPECT_THAT(kvaro.call("check_chrome_installed"), IsOkWith("false"));
    install_only({"google-chrome"});
    EXPECT_THAT(kvaro.call("check_chrome_installed"), IsOkWith("true"));
}

TEST(BotBrowser, OriginIsSchemeAndHost) {
    const std::pair<std::string_view, std::optional<std::string>> cases[] = {
        {" https://meet.google.com/abc?x=1 ", "https://meet.google.com"},
        {"http://127.0.0.1:8080?a/b", "http://127.0.0.1:8080"},
        {"https://host#a", "https://host"},
        {"HTTPS://host", std::nullopt},
        {"https:///path", std::nullopt},
        {"about:blank", std::nullopt},
    };
    for (const auto& [address, origin] : cases)
        EXPECT_EQ(meet_origin(address), origin) << address;
}

TEST(BotBrowser, AFailedStartLeavesNoProfile) {
    EXPECT_THAT(BotBrowser::start(sandbox_path("missing"), {}, MUST(BrowserProfile::create_throwaway("bot-"))),
                FailsWith("Failed to start browser: No such file or directory (os error 2)"));
    EXPECT_THAT(platform::list_directory(sandbox_path("tmp")), IsOkWith(IsEmpty()));
}

}  // namespace
}  // namespace kvaro::testing
