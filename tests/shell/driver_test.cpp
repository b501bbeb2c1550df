/*
 * Runs the program through its driver to check that settings survive on disk, that damage is
 * reported with its position, and that bad input does not end the program.
 */
#include "support/driver.h"

#include "json/json.h"
#include "support/matchers.h"
#include "support/sandbox.h"

namespace kvaro::testing {
namespace {

std::string settings_path() {
    return home_path(".local/share/com.orrinvale.kvaro/settings.json");
}

TEST(Driver, SettingsRoundTripByteForByte) {
    // Already in the form the program writes, compact and in key order; other spacing would not
    // come back identical. Saving and loading use separate drivers, so the text must pass through
    // the file, which is indented.
    const std::string settings =
        R"({"auto_approve":true,"selected_model":"é\u0001\"","thinking_budget":"max","mcp_servers":[],)"
        R"("slash_commands":[],"env_snippets":[],"context_limits":{"a":4294967295},"vault_path":"",)"
        R"("dropbox_token_expiry":-9223372036854775808,"meet_auto_join_enabled":false,)"
        R"("transcript_prep_storage":"local","transcript_model_size":"tiny","meet_system_tinydiarize":false})";
    EXPECT_THAT(Driver().call("save_settings", R"({"settings":)" + settings + "}"), IsOkWith("null"));
    EXPECT_THAT(Driver().call("load_settings"), IsOkWith(settings));
    EXPECT_THAT(file_content(settings_path()), ::testing::StartsWith("{\n  \"auto_approve\": true,\n"));
}

TEST(Driver, DamagedSettingsAreReportedAndLeftAlone) {
    const std::string damaged = "{\n  \"auto_approve\": 1\n}";
    put_file(settings_path(), damaged);
    // Column 19 is the digit itself: two spaces, 14 characters of quoted key, a colon and a space
    // come before it.
    EXPECT_THAT(
        Driver().call("load_settings"),
        FailsWith("Failed to parse settings: invalid type: integer `1`, expected a boolean at line 2 column 19"));
    EXPECT_EQ(file_content(settings_path()), damaged);
}

TEST(Driver, OutlivesBadInputAndQuitsAtItsEnd) {
    Driver driver;
    // Has no reply to wait for; the calls after it show that the program still answers.
    driver.send_line("not json");
    EXPECT_THAT(driver.call("no_such_command"), FailsWith("Command no_such_command not found"));
    EXPECT_THAT(driver.call("get_app_version"), IsOkWith(R"("0.4.9")"));
    EXPECT_EQ(driver.quit(), 0);
    EXPECT_THAT(driver.log_lines(), ::testing::Contains("[Kvaro] Application starting up..."));
}

}  // namespace
}  // namespace kvaro::testing
