/*
 * Exercises loading, saving and updating the settings file, the choice between the user's and the
 * deployment's OAuth clients, and the token files kept under .kvaro in the home folder. Tests
 * prepare files on disk, call the function and then compare content, mode or error text. A missing
 * settings file means defaults, whereas one that cannot be read or parsed is an error and must
 * stay as it was.
 */
#include "settings/settings.h"

#include <filesystem>
#include <thread>
#include <vector>

#include <gmock/gmock.h>

#include "app/app.h"
#include "support/matchers.h"
#include "support/sandbox.h"

namespace kvaro {
namespace {

using namespace testing;
using ::testing::StartsWith;

// The exact text of a first save: two-space indentation, no newline at the end, and no keys for
// absent values. A changed default or key order has to be repeated here. It also serves as a valid
// file to start from.
constexpr std::string_view fresh_file = R"({
  "auto_approve": false,
  "selected_model": "claude-sonnet-4-6",
  "thinking_budget": "normal",
  "mcp_servers": [],
  "slash_commands": [],
  "env_snippets": [],
  "context_limits": {},
  "meet_auto_join_enabled": false,
  "transcript_prep_storage": "local",
  "transcript_model_size": "small",
  "meet_system_tinydiarize": false
})";

class Settings : public ::testing::Test {
protected:
    // Small letters mark the deployment's clients, so that capitals in a settings file can stand
    // for the user's own. Events are dropped.
    App app{{.google_client_id = "a", .google_client_secret = "b", .dropbox_app_key = "c", .dropbox_app_secret = "d"},
            [](std::string_view, std::string) {}};
    const std::string path = home_path(".local/share/com.orrinvale.kvaro/settings.json");
};

TEST_F(Settings, AFreshInstallationHasNoFileUntilTheFirstSave) {
    const auto settings = MUST(load_settings(app));
    // Must come before the save, as it shows that loading defaults creates nothing.
    EXPECT_FALSE(std::filesystem::exists(path));

    MUST(save_settings(app, settings));
    EXPECT_EQ(file_content(path), fresh_file);
    // The file can hold tokens and client secrets, so only its owner may read it.
    EXPECT_EQ(file_mode(path), 0600U);
}

TEST_F(Settings, ADamagedFileIsReportedAndLeftAlone) {
    // An empty file is an error and not a fresh installation. The byte FF never occurs in UTF-8,
    // so that case fails while reading, before any parsing.
    const std::pair<std::string, std::string> cases[] = {
        {"", "Failed to parse settings: EOF while parsing a value at line 1 column 0"},
        {"{\n  \"auto_approve\": true\n}",
         "Failed to parse settings: missing field `selected_model` at line 3 column 1"},
        {"\xFF", "Failed to read settings: "},
    };
    for (const auto& [content, message] : cases) {
        put_file(path, content);
        EXPECT_THAT(load_settings(app), FailsWith(StartsWith(message)));
        // The change itself succeeds, so the failure can only come from loading. Falling back to
        // defaults here would overwrite the damaged file.
        EXPECT_THAT(update_settings(app, [](AppSettings&) { return Result<void>(); }), FailsWith(StartsWith(message)));
        EXPECT_EQ(file_content(path), content);
    }
}

TEST_F(Settings, AFileThatCannotBeReachedIsNoFreshInstallation) {
    // Creating and removing the file leaves its parent folder, which the symbolic link needs. The
    // link points to itself, so opening it fails for a reason other than absence.
    std::filesystem::remove(put_file(path));
    std::filesystem::create_symlink(path, path);
    EXPECT_THAT(load_settings(app), FailsWith(StartsWith("Failed to read settings: Too many levels")));
}

TEST_F(Settings, AFailedSaveNamesItsStep) {
    put_file(home_path(".local"));
    EXPECT_THAT(save_settings(app, {}), FailsWith(StartsWith("Failed to create settings directory: ")));

    std::filesystem::remove(home_path(".local"));
    std::filesystem::create_directories(path);
    EXPECT_THAT(save_settings(app, {}), FailsWith("Failed to write settings: Is a directory (os error 21)"));
}

TEST_F(Settings, AFailedChangeSavesNothing) {
    put_file(path, fresh_file);
    const auto give_up = [](AppSettings& settings) -> Result<void> {
        // Changes the settings before failing, to show that a half-made change never reaches the
        // file.
        settings.auto_approve = true;
        return fail("no");
    };
    EXPECT_THAT(update_settings(app, give_up), FailsWith("no"));
    EXPECT_EQ(file_content(path), fresh_file);
}

TEST_F(Settings, OverlappingUpdatesLoseNothing) {
    const auto count = [](AppSettings& settings) -> Result<void> {
        // Starts from 0 when the key is absent. If two updates both read 5, both would write 6 and
        // one count would be lost; 4 writers with 10 rounds each must reach 40.
        ++settings.context_limits["count"];
        return {};
    };
    std::vector<std::jthread> writers;
    for (int writer = 0; writer < 4; ++writer) {
        writers.emplace_back([&] {
            for (int round = 0; round < 10; ++round) {
                EXPECT_THAT(update_settings(app, count), IsOk());
                EXPECT_TRUE(load_settings(app).has_value());
            }
        });
    }
    // Destroying the threads joins them, so the count is read only after the last update.
    writers.clear();
    EXPECT_EQ(MUST(load_settings(app)).context_limits["count"], 40U);
}

TEST_F(Settings, TheUsersOwnOAuthClientsWinOverTheDeployments) {
    const auto effective = [&] {
        return effective_google_client_id(app) + effective_google_client_secret(app) + effective_dropbox_app_key(app) +
               effective_dropbox_app_secret(app);
    };
    EXPECT_EQ(effective(), "abcd");

    // These files lack required keys or are cut short, so load_settings would refuse them, yet
    // usable clients still count. In the second case the empty id, the number 7 and the absent
    // secret each fall back to the deployment, which gives "abCd". Broken JSON falls back for all
    // four.
    const std::pair<std::string, std::string> cases[] = {
        {R"({"google_client_id":"A","google_client_secret":"B","dropbox_app_key":"C","dropbox_app_secret":"D"})",
         "ABCD"},
        {R"({"google_client_id":"","google_client_secret":7,"dropbox_app_key":"C"})", "abCd"},
        {R"({"google_client_id":"A")", "abcd"},
    };
    for (const auto& [content, expected] : cases) {
        put_file(path, content);
        EXPECT_EQ(effective(), expected) << content;
    }
}

TEST(TokenFiles, HoldTheBareTokenForTheUserAlone) {
    // The older text is longer than the new token, so a write that failed to truncate would leave
    // its tail behind.
    const auto active = put_file(home_path(".kvaro/google-token"), "an older, longer token");
    MUST(write_google_token("one"));
    EXPECT_THAT(get_google_token_path(), IsOkWith(active));
    EXPECT_EQ(file_content(active), "one");
    EXPECT_EQ(file_mode(active), 0600U);

    const auto own = home_path(".kvaro/google-token-..-Ada-b-at-example.com");
    // Both kinds of slash become "-" and "@" becomes "-at-". The dots stay, but without a
    // separator they cannot lead out of the folder.
    MUST(write_account_google_token("../Ada\\b@example.com", "two"));
    EXPECT_EQ(file_content(own), "two");
    EXPECT_EQ(file_mode(own), 0600U);
}

TEST(TokenFiles, AFailedWriteNamesItsStep) {
    const auto folder = put_file(home_path(".kvaro"));
    EXPECT_THAT(write_google_token("t"), FailsWith(StartsWith("Failed to create .kvaro dir: ")));

    std::filesystem::remove(folder);
    std::filesystem::create_directories(folder + "/google-token");
    std::filesystem::create_directories(folder + "/google-token-a-at-b");
    EXPECT_THAT(write_google_token("t"), FailsWith("Failed to write google token: Is a directory (os error 21)"));
    // The file name uses the altered address, but the message gives it as passed in.
    EXPECT_THAT(write_account_google_token("a@b", "t"),
                FailsWith("Failed to write google token for a@b: Is a directory (os error 21)"));
}

TEST_F(Settings, MigrationWritesOnlyMissingTokenFilesAndOutlastsAFailure) {
    AppSettings settings;
    // The order matters: the 300-character name exceeds what a file name may hold, and the account
    // after it shows that migration carries on. The first account's file must win over its stale
    // stored token.
    settings.google_accounts = {
        {.email = "kept@x", .access_token = "stale"},
        {.email = std::string(300, 'n'), .access_token = "too long a name for a file"},
        {.email = "new@x", .access_token = "stored"},
    };
    MUST(save_settings(app, settings));
    const auto kept = put_file(home_path(".kvaro/google-token-kept-at-x"), "current");

    migrate_google_token_files(app);
    EXPECT_EQ(file_content(kept), "current");
    EXPECT_EQ(file_content(home_path(".kvaro/google-token-new-at-x")), "stored");
}

}  // namespace
}  // namespace kvaro
