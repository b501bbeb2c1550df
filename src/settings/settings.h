#pragma once

#include <string>
#include <string_view>

#include "base/function_ref.h"
#include "base/result.h"
#include "settings/app_settings.h"

namespace kvaro {

class App;
class Dispatcher;

Result<std::string> get_settings_path(const App& app);

Result<AppSettings> parse_app_settings_json(std::string_view text);

/// Reads the file afresh; while there is none, gives the settings of a fresh installation.
Result<AppSettings> load_settings(const App& app);

/// Replaces all the settings. To change some, use `update_settings`.
Result<void> save_settings(const App& app, const AppSettings& settings);

/// Loads, changes and saves with no other save in between. Nothing is saved when `change` fails.
///
/// Every other writer waits for `change`, so it must not use the network, nor save the settings itself.
Result<void> update_settings(const App& app, FunctionRef<Result<void>(AppSettings&)> change);

/// The user's own value if the file holds one that is not empty, else the deployment's.
std::string effective_google_client_id(const App& app);
std::string effective_google_client_secret(const App& app);
std::string effective_dropbox_app_key(const App& app);
std::string effective_dropbox_app_secret(const App& app);

/// Where the agent's skills find the active account's access token.
Result<std::string> get_google_token_path();
Result<void> write_google_token(const std::string& token);
Result<void> write_account_google_token(const std::string& email, const std::string& token);
/// A missing file is no failure.
Result<void> remove_account_google_token(const std::string& email);
/// The name of the file in the token folder that `write_account_google_token` writes for `email`.
std::string account_token_file_name(std::string_view email);

/// Gives each stored account the token file that it lacks. Failures are only logged.
void migrate_google_token_files(const App& app);

void add_settings_commands(Dispatcher& commands);

}  // namespace kvaro
