#include "google/commands.h"

#include "app/dispatcher.h"
#include "google/google_account_manager.h"
#include "google/google_auth.h"
#include "google/google_calendar.h"
#include "google/google_drive.h"

namespace kvaro {

void add_google_commands(Dispatcher& commands) {
    commands.app().manage<GoogleSignIns>();
    commands.web("start_google_oauth", start_google_oauth, {"codeChallenge"});
    commands.web("google_exchange_token", google_exchange_token, {"code", "codeVerifier", "redirectPort"});
    commands.web("refresh_google_token", refresh_google_token, {"refreshToken"});
    commands.web("google_user_info", google_user_info, {"accessToken"});
    commands.web("test_google_oauth_access_token", test_google_oauth_access_token, {"accessToken"});

    commands.web("add_google_account", add_google_account,
                 {"email", "displayName", "picture", "accessToken", "refreshToken", "expiry"});
    commands.web("switch_google_account", switch_google_account, {"accountId"});
    commands.sync("remove_google_account", remove_google_account, {"accountId"});
    commands.sync("get_google_accounts", get_google_accounts);
    commands.sync("get_active_google_account", get_active_google_account);
    commands.web("get_valid_google_token", active_account_access_token);
    commands.web("refresh_google_account_token", refresh_account_token, {"accountId"});

    add_calendar_commands(commands);
    add_drive_commands(commands);
}

}  // namespace kvaro
