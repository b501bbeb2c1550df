#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "google/auth_records.h"
#include "settings/app_settings.h"

// Accounts live in the settings. Their access tokens are copied to the token files, where the agent's skills find them.

namespace kvaro {

class App;

/// Stores a new account, or updates the one with this e-mail, and gives its id. An empty `refresh_token` leaves a
/// stored one as it is. An `expiry` beyond what the page's numbers hold exactly is held there.
Result<std::string> add_google_account(const App& app, const std::string& email,
                                       const std::optional<std::string>& display_name,
                                       const std::optional<std::string>& picture, const std::string& access_token,
                                       const std::string& refresh_token, uint64_t expiry);

Result<void> switch_google_account(const App& app, const std::string& account_id);

/// The account's token file goes too. When the active account goes, the first that remains takes its place.
Result<void> remove_google_account(const App& app, const std::string& account_id);

Result<std::vector<GoogleAccount>> get_google_accounts(const App& app);
Result<std::optional<GoogleAccount>> get_active_google_account(const App& app);

/// Renewed first if it has a minute or less to live. Nothing when no account is active.
Result<std::optional<std::string>> active_account_access_token(const App& app);

/// Renews and stores the token of the given account, or else of the active one.
Result<RenewedGoogleToken> refresh_account_token(const App& app, const std::optional<std::string>& account_id);

}  // namespace kvaro
