/*
 * Drives the settings view of a running window while a separate `TestApp` reads and writes the
 * same stored settings, to check that neither side loses what the other saved.
 */
#include "settings/settings.h"

#include "e2e/rig/window.h"
#include "support/matchers.h"
#include "support/sandbox.h"
#include "support/test_app.h"

namespace kvaro::testing {
namespace {

TEST(SettingsView, SavesAChangeBesideWhatOthersSavedMeanwhile) {
    const TestApp other;
    Window window;
    window.click("Settings");
    window.expect_value("Thinking level", "Normal");
    // The window has loaded its settings by now, so its copy lacks this token. Writing that copy
    // back whole would drop "renewed".
    MUST(save_settings(other.app, {.dropbox_refresh_token = "renewed"}));

    window.select("Thinking level", "High");
    window.click("Auto-approve");

    window.expect_eventually("Saving", [&] { return MUST(load_settings(other.app)).auto_approve; });
    EXPECT_EQ(MUST(load_settings(other.app)).dropbox_refresh_token, "renewed");
    window.restart();
    window.click("Settings");
    window.expect_value("Thinking level", "High");
    window.expect_value("Auto-approve", true);
    window.screenshot("settings");
}

TEST(SettingsView, ShowsADamagedFileAndNeverSavesOverIt) {
    const std::string damaged = R"({"auto_approve": false, "selected_mo)";
    const auto path = MUST(get_settings_path(TestApp().app));
    Window window;
    window.click("Settings");
    window.expect_value("Auto-approve", false);
    // Cut off inside a key, so it can't be parsed. It goes in after the view has loaded, so that
    // the click is what first meets the damage.
    put_file(path, damaged);

    window.click("Auto-approve");

    window.expect_text("Failed to parse settings");
    window.expect_value("Auto-approve", false);
    window.restart();
    window.expect_text("Your settings could not be loaded");
    window.screenshot("settings-damaged");
    EXPECT_EQ(file_content(path), damaged);

    // This save from outside replaces the damage, so "Try again" has to recover without a restart.
    MUST(save_settings(TestApp().app, {}));
    window.click("Try again");
    window.expect_no_text("Your settings could not be loaded");
}

}  // namespace
}  // namespace kvaro::testing
