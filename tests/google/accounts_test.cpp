/*
 * Checks that the stored accounts, the choice of the active one and the token files under `.kvaro`
 * stay in step while accounts are added, switched, removed and renewed. The fixture points the
 * app's token address at a local fake server, which gives a canned renewal or first makes a change
 * of its own. Outcomes are read back from the settings through `accounts()` and `active()`, and
 * from disk through `token_files()`, since an operation has to update both.
 */
#include <filesystem>

#include "base/time.h"
#include "google/google_account_manager.h"
#include "settings/settings.h"
#include "support/fake_server.h"
#include "support/matchers.h"
#include "support/sandbox.h"
#include "support/test_app.h"

namespace kvaro::testing {
namespace {

using namespace ::testing;
using Files = std::map<std::string, std::string>;

// Names no lifetime, yet a renewed token must last more than 3000 seconds. Its refresh token must
// not replace the stored one.
const FakeServer::Response renewal{.body = R"({"access_token":"renewed","refresh_token":"unused"})"};

// Reads the whole folder, so that comparing the result also catches files left behind. A missing
// folder makes the iterator throw.
Files token_files() {
    Files files;
    for (const auto& entry : std::filesystem::directory_iterator(home_path(".kvaro"))) {
        EXPECT_EQ(file_mode(entry.path()), 0600) << entry.path();
        files[entry.path().filename()] = file_content(entry.path());
    }
    return files;
}

/// Starts with two expired accounts, of which "ann" is active.
struct GoogleAccounts : Test {
    // The first account added becomes active and sits at index 0, so "ann" has to come before
    // "bob".
    GoogleAccounts() {
        add("ann");
        add("bob");
        server.on("POST", "/token", renewal);
    }

    // An expiry of 0 lies in 1970, so the token is renewed on first use. Adding an email again
    // puts its "-1" token back, which undoes a renewal.
    void add(const std::string& email, uint64_t expiry = 0) {
        EXPECT_THAT(add_google_account(app, email, "Name", "picture", email + "-1", email + "-refresh", expiry),
                    IsOkWith(email));
    }

    GoogleAccount active() const { return MUST(get_active_google_account(app)).value(); }
    std::vector<GoogleAccount> accounts() const { return MUST(get_google_accounts(app)); }

    // Runs `meanwhile` once the request has arrived and before the answer leaves, so the change
    // falls between the app's choice of an account and its storing of the new token. The handler
    // stays in place for later renewals.
    void while_google_answers(std::function<void()> meanwhile) {
        server.on("POST", "/token", [meanwhile](const FakeServer::Request&) {
            meanwhile();
            return renewal;
        });
    }

    // `kvaro` is built from the server's address and `app` refers into `kvaro`, so the order of
    // these members matters.
    FakeServer server;
    TestApp kvaro{{.google_token_url = server.url("/token")}};
    App& app = kvaro.app;
};

TEST_F(GoogleAccounts, TheActiveTokenFileFollowsSwitchesAndRemovals) {
    add("cy");
    EXPECT_EQ(token_files()["google-token"], "ann-1");
    MUST(switch_google_account(app, "cy"));
    EXPECT_THAT(switch_google_account(app, "Ann"), FailsWith("Account not found: Ann"));
    MUST(remove_google_account(app, "ann"));
    MUST(remove_google_account(app, "nobody"));
    EXPECT_EQ(active().id, "cy");
    EXPECT_EQ(token_files()["google-token"], "cy-1");

    // Removing the active account makes the remaining one active, and `google-token` has to
    // follow.
    MUST(remove_google_account(app, "cy"));
    EXPECT_EQ(active().id, "bob");
    EXPECT_EQ(token_files()["google-token"], "bob-1");

    EXPECT_EQ(token_files(), (Files{{"google-token", "bob-1"}, {"google-token-bob", "bob-1"}}));

    MUST(remove_google_account(app, "bob"));
    EXPECT_EQ(token_files(), Files{});
    EXPECT_THAT(accounts(), IsEmpty());
    EXPECT_FALSE(MUST(get_active_google_account(app)));
    // Without accounts, asking for a token succeeds with nothing, while asking for a renewal
    // fails.
    EXPECT_EQ(MUST(active_account_access_token(app)), std::nullopt);
    EXPECT_THAT(refresh_account_token(app, {}), FailsWith("No account specified and no active account"));
    EXPECT_THAT(refresh_account_token(app, "bob"), FailsWith("Account not found: bob"));
}

TEST_F(GoogleAccounts, SigningInAgainKeepsTheRefreshTokenUnlessThereIsANewOne) {
    // An empty refresh token keeps "ann-refresh", whereas the empty name and picture do replace
    // the stored ones.
    MUST(add_google_account(app, "ann", {}, {}, "ann-2", "", 7));
    MUST(add_google_account(app, "bob", {}, {}, "bob-2", "new", 8));
    EXPECT_THAT(accounts(), ElementsAre(FieldsAre("ann", "ann", Eq(std::nullopt), Eq(std::nullopt), "ann-2",
                                                  "ann-refresh", 7, Gt(0)),
                                        FieldsAre("bob", "bob", _, _, "bob-2", "new", 8, _)));
    EXPECT_EQ(token_files(),
              (Files{{"google-token", "ann-2"}, {"google-token-ann", "ann-2"}, {"google-token-bob", "bob-2"}}));
}

TEST_F(GoogleAccounts, AnActiveIdWithoutAnAccountIsAFailure) {
    // Replaces the settings as a whole, so the fixture's accounts are gone and just the dangling
    // id remains.
    MUST(save_settings(app, {.active_google_account_id = "gone"}));
    EXPECT_FALSE(MUST(get_active_google_account(app)));
    EXPECT_THAT(active_account_access_token(app), FailsWith("Active account not found"));
}

// A removed account's token must not stay behind for the agent's skills, unless another account still uses the file.
TEST_F(GoogleAccounts, ARemovedAccountTakesItsTokenFilesAlong) {
    MUST(refresh_account_token(app, "bob"));
    MUST(update_settings(app, [](AppSettings& settings) -> Result<void> {
        // Now "bob/2" still has the email "bob", which is also the id of the new third account.
        // Removing "bob/2" must delete its own file but spare `google-token-bob`, which holds
        // "renewed" from the call above.
        settings.google_accounts->at(1).id = "bob/2";
        settings.google_accounts->push_back({.id = "bob", .email = "cy", .access_token = "cy-1"});
        return {};
    }));
    MUST(write_account_google_token("bob/2", "bob-2"));
    MUST(remove_google_account(app, "bob/2"));
    EXPECT_EQ(token_files(),
              (Files{{"google-token", "ann-1"}, {"google-token-ann", "ann-1"}, {"google-token-bob", "renewed"}}));

    // A folder in place of the file makes its deletion fail. The account with the email "cy" must
    // be gone from the settings all the same.
    put_file(home_path(".kvaro/google-token-cy/in-the-way"));
    EXPECT_THAT(remove_google_account(app, "bob"),
                FailsWith("Failed to remove google token for cy: Is a directory (os error 21)"));
    EXPECT_THAT(accounts(), ElementsAre(::testing::Field(&GoogleAccount::id, "ann")));
}

TEST_F(GoogleAccounts, ATokenIsRenewedInItsLastMinute) {
    // With 180 seconds left the token is used as it is; with 60 it is renewed. The wide gap keeps
    // a slow run from changing the outcome.
    add("ann", unix_seconds() + 180);
    EXPECT_EQ(MUST(active_account_access_token(app)), "ann-1");
    add("ann", unix_seconds() + 60);
    EXPECT_EQ(MUST(active_account_access_token(app)), "renewed");
    EXPECT_THAT(active(),
                FieldsAre("ann", "ann", "Name", "picture", "renewed", "ann-refresh", Gt(unix_seconds() + 3000), _));
    EXPECT_EQ(token_files(),
              (Files{{"google-token", "renewed"}, {"google-token-ann", "renewed"}, {"google-token-bob", "bob-1"}}));
}

// Such times can only have been typed into the file by hand: before 1970 is long past, and the end of time needs no
// renewal.
TEST_F(GoogleAccounts, AnyStoredTimeIsRead) {
    constexpr auto most = std::numeric_limits<int64_t>::max();
    for (const int64_t expiry : {int64_t{-1}, std::numeric_limits<int64_t>::min(), most}) {
        MUST(update_settings(app, [&](AppSettings& settings) -> Result<void> {
            settings.google_accounts->front().token_expiry = expiry;
            settings.google_accounts->front().authorized_at = expiry;
            return {};
        }));
        EXPECT_THAT(active_account_access_token(app), IsOkWith(expiry == most ? "ann-1" : "renewed")) << expiry;
        // Restores "ann-1" for the next round. Only the two negative times cause a request, hence
        // two in the end.
        add("ann");
    }
    EXPECT_EQ(server.requests().size(), 2);

    // The largest expiry is capped at 2^53 - 1, and signing in replaces the odd `authorized_at`
    // with the present time.
    MUST(add_google_account(app, "ann", {}, {}, "ann-2", "", UINT64_MAX));
    EXPECT_EQ(active().token_expiry, 9'007'199'254'740'991);
    EXPECT_THAT(active().authorized_at, AllOf(Gt(0), Le(unix_seconds_after(0))));
}

TEST_F(GoogleAccounts, AFailedRenewalChangesNothing) {
    const auto stored = [&] { return std::pair(file_content(MUST(get_settings_path(app))), token_files()); };
    const auto before = stored();
    // The first two carry a usable token, which must be ignored because of the status or the
    // broken-off answer.
    const FakeServer::Response failures[] = {
        {.status = 400, .body = renewal.body},
        {.body = renewal.body, .ending = FakeServer::Ending::CutShort},
        {.body = "<html>"},
        {.body = "{}"},
    };
    for (const auto& failure : failures) {
        server.on("POST", "/token", failure);
        EXPECT_THAT(active_account_access_token(app), Not(IsOk()));
    }
    const TestApp offline({.google_token_url = server.refusing_url()});
    EXPECT_THAT(active_account_access_token(offline.app), FailsWith(StartsWith("Token refresh request failed: ")));
    EXPECT_EQ(stored(), before);
}

TEST_F(GoogleAccounts, ARenewalRespectsASwitchMadeMeanwhile) {
    // "ann" is active when the renewal starts and "bob" when it ends: the new token belongs to
    // "ann", but `google-token` must stay with "bob".
    while_google_answers([&] { EXPECT_THAT(switch_google_account(app, "bob"), IsOk()); });
    MUST(refresh_account_token(app, {}));
    EXPECT_EQ(active().id, "bob");
    EXPECT_EQ(accounts()[0].access_token, "renewed");
    EXPECT_EQ(token_files()["google-token"], "bob-1");

    // The reverse case: "bob" becomes active during its own renewal, so `google-token` must take
    // the new token.
    add("ann");
    MUST(switch_google_account(app, "ann"));
    MUST(refresh_account_token(app, "bob"));
    EXPECT_EQ(server.requests().back().form("refresh_token"), "bob-refresh");
    EXPECT_EQ(token_files()["google-token"], "renewed");
}

TEST_F(GoogleAccounts, ARenewalDoesNotReviveARemovedAccount) {
    while_google_answers([&] { EXPECT_THAT(remove_google_account(app, "ann"), IsOk()); });
    EXPECT_THAT(active_account_access_token(app), FailsWith("Account not found: ann"));
    EXPECT_EQ(accounts().size(), 1);
    EXPECT_THAT(token_files(), Each(Pair(_, Ne("renewed"))));
}

TEST_F(GoogleAccounts, OverlappingChangesLoseNothing) {
    constexpr size_t rounds = 10;
    for (size_t round = 0; round < rounds; ++round) {
        // Makes the switch to "bob" a real change in each round, as the round before ended with
        // "bob" active.
        MUST(switch_google_account(app, "ann"));
        {
            // The threads join when the array goes out of scope, so the checks below see finished
            // work. Whichever order they ran in, "bob" must end up active.
            const std::jthread changes[] = {
                std::jthread([&] { EXPECT_THAT(refresh_account_token(app, "ann"), IsOk()); }),
                std::jthread([&] { add(fmt::format("left{}", round)); }),
                std::jthread([&] { add(fmt::format("right{}", round)); }),
                std::jthread([&] { EXPECT_THAT(switch_google_account(app, "bob"), IsOk()); }),
            };
        }
        EXPECT_EQ(active().id, "bob");
        EXPECT_EQ(token_files()["google-token"], "bob-1");
    }
    // Two accounts from the fixture and two from each of ten rounds make 22; a lost update would
    // leave fewer.
    EXPECT_EQ(accounts().size(), 2 + 2 * rounds);
}

}  // namespace
}  // namespace kvaro::testing
