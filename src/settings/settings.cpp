#include "settings/settings.h"

#include <mutex>

#include "app/app.h"
#include "app/dispatcher.h"
#include "base/log.h"
#include "base/text.h"
#include "json/json.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/paths.h"

namespace kvaro {
namespace {

constexpr std::string_view token_file_name = "google-token";

// Held by writers only: a save replaces the file in one step, so a reader never sees half of it.
std::mutex save_mutex;

Result<void> write_settings_file(const App& app, const AppSettings& settings) {
    const auto folder = TRY(get_app_data_dir(app));
    const auto path = TRY(get_settings_path(app));
    TRY(platform::create_directories(folder), "Failed to create settings directory: {}");
    TRY(platform::save_file(path, json::to_pretty_text(settings), platform::Access::Private),
        "Failed to write settings: {}");
    return {};
}

// Were any other failure taken for a fresh installation, the next save would wipe the user's tokens.
bool is_missing(const Error& error) {
    return error.code == std::errc::no_such_file_or_directory || error.code == std::errc::not_a_directory;
}

// Free JSON, so that a fault in some other key does not cost the user their own OAuth client.
Result<Json> read_settings_value(const App& app) {
    const auto path = TRY(get_settings_path(app));
    const auto text = TRY(platform::read_text(path));
    return json::parse(text);
}

std::string stored_text_or(const App& app, std::string_view key, const std::string& fallback) {
    auto stored = read_settings_value(app).value_or(Json())[key].string_or("");
    return stored.empty() ? fallback : stored;
}

Result<std::string> token_folder() {
    const auto home = TRY(platform::profile_dir(), "Failed to get home dir: {}");
    return platform::join_path(home, ".kvaro");
}

Result<std::string> create_token_folder() {
    return TRY(platform::kvaro_home_folder(), "Failed to create .kvaro dir: {}");
}

Result<void> write_missing_token_file(const GoogleAccount& account) {
    const auto folder = TRY(token_folder());
    if (platform::exists(platform::join_path(folder, account_token_file_name(account.email))))
        return {};
    return write_account_google_token(account.email, account.access_token);
}

void log_migration_failure(const Error& error) {
    log_error("[Kvaro] ❌ Failed to migrate Google token files: {}", error);
}

}  // namespace

std::string account_token_file_name(std::string_view email) {
    const auto key = replace_all(replace_all(replace_all(email, "@", "-at-"), "/", "-"), "\\", "-");
    return fmt::format("{}-{}", token_file_name, key);
}

Result<std::string> get_settings_path(const App& app) {
    const auto folder = TRY(get_app_data_dir(app));
    return platform::join_path(folder, "settings.json");
}

Result<AppSettings> parse_app_settings_json(std::string_view text) {
    return json::parse<AppSettings>(text);
}

Result<AppSettings> load_settings(const App& app) {
    const auto text = platform::read_text(TRY(get_settings_path(app)));
    if (!text && is_missing(text.error()))
        return AppSettings{};
    if (!text)
        return fail("Failed to read settings: {}", text.error());
    return TRY(parse_app_settings_json(*text), "Failed to parse settings: {}");
}

Result<void> save_settings(const App& app, const AppSettings& settings) {
    const std::scoped_lock lock(save_mutex);
    return write_settings_file(app, settings);
}

Result<void> update_settings(const App& app, FunctionRef<Result<void>(AppSettings&)> change) {
    const std::scoped_lock lock(save_mutex);
    auto settings = TRY(load_settings(app));
    TRY(change(settings));
    return write_settings_file(app, settings);
}

std::string effective_google_client_id(const App& app) {
    return stored_text_or(app, "google_client_id", app.deployment().google_client_id);
}

std::string effective_google_client_secret(const App& app) {
    return stored_text_or(app, "google_client_secret", app.deployment().google_client_secret);
}

std::string effective_dropbox_app_key(const App& app) {
    return stored_text_or(app, "dropbox_app_key", app.deployment().dropbox_app_key);
}

std::string effective_dropbox_app_secret(const App& app) {
    return stored_text_or(app, "dropbox_app_secret", app.deployment().dropbox_app_secret);
}

Result<std::string> get_google_token_path() {
    const auto folder = TRY(token_folder());
    return platform::join_path(folder, token_file_name);
}

Result<void> write_google_token(const std::string& token) {
    const auto folder = TRY(create_token_folder());
    TRY(platform::save_file(platform::join_path(folder, token_file_name), token, platform::Access::Private),
        "Failed to write google token: {}");
    return {};
}

Result<void> write_account_google_token(const std::string& email, const std::string& token) {
    const auto folder = TRY(create_token_folder());
    const auto path = platform::join_path(folder, account_token_file_name(email));
    TRY(platform::save_file(path, token, platform::Access::Private), "Failed to write google token for {}: {}", email);
    return {};
}

Result<void> remove_account_google_token(const std::string& email) {
    const auto folder = TRY(token_folder());
    const auto removed = platform::remove_file(platform::join_path(folder, account_token_file_name(email)));
    if (!removed && !is_missing(removed.error()))
        return fail("Failed to remove google token for {}: {}", email, removed.error());
    return {};
}

void migrate_google_token_files(const App& app) {
    const auto settings = load_settings(app);
    if (!settings)
        return log_migration_failure(settings.error());
    if (!settings->google_accounts)
        return;
    for (const auto& account : *settings->google_accounts) {
        if (const auto written = write_missing_token_file(account); !written)
            log_migration_failure(written.error());
    }
}

void add_settings_commands(Dispatcher& commands) {
    commands.sync("load_settings", load_settings);
    commands.sync("save_settings", save_settings, {"settings"});
    commands.sync("write_google_token", write_google_token, {"token"});
}

}  // namespace kvaro
