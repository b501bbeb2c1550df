#include "google/google_account_manager.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <ranges>
#include <span>

#include "base/log.h"
#include "base/time.h"
#include "google/google_auth.h"
#include "platform/files.h"
#include "settings/settings.h"

namespace kvaro {
namespace {

constexpr uint64_t renewal_margin_seconds = 60;

// Held from a change of the settings until the token files agree with it, and never during a request. Without it, a
// renewal could write its token over that of an account that has become active since.
std::mutex accounts_mutex;

std::vector<GoogleAccount>& accounts_of(AppSettings& settings) {
    return settings.google_accounts ? *settings.google_accounts : settings.google_accounts.emplace();
}

GoogleAccount* find_account(AppSettings& settings, const std::string& value,
                            std::string GoogleAccount::* key = &GoogleAccount::id) {
    auto& accounts = accounts_of(settings);
    const auto found = std::ranges::find(accounts, value, key);
    return found == accounts.end() ? nullptr : &*found;
}

Result<GoogleAccount*> require_account(AppSettings& settings, const std::string& id) {
    if (GoogleAccount* account = find_account(settings, id))
        return account;
    return fail("Account not found: {}", id);
}

Result<void> write_active_token_files(const GoogleAccount& account) {
    TRY(write_google_token(account.access_token));
    return write_account_google_token(account.email, account.access_token);
}

/// By file name, the texts that the token files of these accounts are named after: the e-mail, and the id, which a
/// renewal uses. The two are the same unless the page saved other settings.
std::map<std::string, std::string> token_files_of(std::span<const GoogleAccount> accounts) {
    std::map<std::string, std::string> files;
    for (const GoogleAccount& account : accounts) {
        for (const std::string& key : {account.email, account.id})
            files.emplace(account_token_file_name(key), key);
    }
    return files;
}

Result<void> remove_active_token_file() {
    const auto path = TRY(get_google_token_path());
    if (platform::exists(path))
        TRY(platform::remove_file(path), "Failed to remove token file: {}");
    return {};
}

Result<void> append_account(AppSettings& settings, const GoogleAccount& account) {
    log_error("[add_google_account] Creating new account");
    accounts_of(settings).push_back(account);
    TRY(write_account_google_token(account.email, account.access_token));
    if (settings.active_google_account_id)
        return {};
    log_error("[add_google_account] First account, setting as active");
    settings.active_google_account_id = account.id;
    return write_google_token(account.access_token);
}

Result<void> activate_first_account(AppSettings& settings) {
    const auto& accounts = accounts_of(settings);
    if (accounts.empty()) {
        settings.active_google_account_id.reset();
        return remove_active_token_file();
    }
    settings.active_google_account_id = accounts.front().id;
    return write_active_token_files(accounts.front());
}

/// Looks at the settings afresh: the account may have gone, or another become active, while Google was answering.
Result<void> store_renewal(const App& app, const std::string& account_id, const RenewedGoogleToken& renewed) {
    const std::scoped_lock lock(accounts_mutex);
    bool is_active = false;
    TRY(update_settings(app, [&](AppSettings& settings) -> Result<void> {
        GoogleAccount* account = TRY(require_account(settings, account_id));
        account->access_token = renewed.access_token;
        account->token_expiry = renewed.expiry;
        is_active = settings.active_google_account_id == account_id;
        return {};
    }));
    TRY(write_account_google_token(account_id, renewed.access_token));
    if (is_active)
        TRY(write_google_token(renewed.access_token));
    return {};
}

}  // namespace

Result<std::string> add_google_account(const App& app, const std::string& email,
                                       const std::optional<std::string>& display_name,
                                       const std::optional<std::string>& picture, const std::string& access_token,
                                       const std::string& refresh_token, uint64_t expiry) {
    log_error("[add_google_account] Starting for email: {}", email);
    GoogleAccount account{.id = email,
                          .email = email,
                          .display_name = display_name,
                          .picture = picture,
                          .access_token = access_token,
                          .refresh_token = refresh_token,
                          .token_expiry = exact_seconds(expiry),
                          .authorized_at = exact_seconds(unix_seconds())};
    bool is_new = false;
    bool is_active = false;

    const std::scoped_lock lock(accounts_mutex);
    TRY(update_settings(app, [&](AppSettings& settings) -> Result<void> {
        log_error("[add_google_account] Current accounts count: {}", accounts_of(settings).size());
        GoogleAccount* stored = find_account(settings, email, &GoogleAccount::email);
        is_new = stored == nullptr;
        if (is_new)
            return append_account(settings, account);

        log_error("[add_google_account] Account exists, updating: {}", stored->id);
        account.id = stored->id;
        if (refresh_token.empty())
            account.refresh_token = stored->refresh_token;
        *stored = account;
        is_active = settings.active_google_account_id == account.id;
        return {};
    }));
    if (is_new) {
        log_error("[add_google_account] Account created successfully: {}", account.id);
        return account.id;
    }

    TRY(write_account_google_token(email, access_token));
    if (is_active) {
        log_error("[add_google_account] Updating global token file for active account");
        TRY(write_google_token(access_token));
    }
    log_error("[add_google_account] Updated successfully: {}", account.id);
    return account.id;
}

Result<void> switch_google_account(const App& app, const std::string& account_id) {
    const std::scoped_lock lock(accounts_mutex);
    GoogleAccount account;
    TRY(update_settings(app, [&](AppSettings& settings) -> Result<void> {
        account = *TRY(require_account(settings, account_id));
        settings.active_google_account_id = account_id;
        return {};
    }));
    return write_active_token_files(account);
}

Result<void> remove_google_account(const App& app, const std::string& account_id) {
    const std::scoped_lock lock(accounts_mutex);
    std::map<std::string, std::string> unused_token_files;
    TRY(update_settings(app, [&](AppSettings& settings) -> Result<void> {
        auto& accounts = accounts_of(settings);
        const auto removed =
            std::ranges::stable_partition(accounts, [&](const auto& account) { return account.id != account_id; });
        unused_token_files = token_files_of(removed);
        accounts.erase(removed.begin(), removed.end());
        for (const auto& name : token_files_of(accounts) | std::views::keys)
            unused_token_files.erase(name);
        if (settings.active_google_account_id == account_id)
            return activate_first_account(settings);
        return {};
    }));
    // Only once the settings are saved, so that a stored account never lacks its file.
    for (const std::string& key : unused_token_files | std::views::values)
        TRY(remove_account_google_token(key));
    return {};
}

Result<std::vector<GoogleAccount>> get_google_accounts(const App& app) {
    auto settings = TRY(load_settings(app));
    return std::move(accounts_of(settings));
}

Result<std::optional<GoogleAccount>> get_active_google_account(const App& app) {
    auto settings = TRY(load_settings(app));
    const auto& id = settings.active_google_account_id;
    if (GoogleAccount* account = id ? find_account(settings, *id) : nullptr)
        return std::move(*account);
    return std::nullopt;
}

Result<std::optional<std::string>> active_account_access_token(const App& app) {
    auto settings = TRY(load_settings(app));
    if (!settings.active_google_account_id)
        return std::nullopt;
    const GoogleAccount* account = find_account(settings, *settings.active_google_account_id);
    if (!account)
        return fail("Active account not found");
    if (lasts_longer_than(account->token_expiry, renewal_margin_seconds))
        return account->access_token;
    return TRY(refresh_account_token(app, account->id)).access_token;
}

Result<RenewedGoogleToken> refresh_account_token(const App& app, const std::optional<std::string>& account_id) {
    auto settings = TRY(load_settings(app));
    const auto& id = account_id ? account_id : settings.active_google_account_id;
    if (!id)
        return fail("No account specified and no active account");
    const GoogleAccount* account = TRY(require_account(settings, *id));
    auto renewed = TRY(refresh_google_token(app, account->refresh_token));
    TRY(store_renewal(app, *id, renewed));
    return renewed;
}

}  // namespace kvaro
