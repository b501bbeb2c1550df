/*
 * Signs in to Dropbox with OAuth and keeps an access token usable for background work. The page
 * first gets an authorization address, then trades the code it receives for tokens, and later
 * renews the access token with the refresh token. Those three commands only return their results.
 * `valid_dropbox_access_token` instead works from the stored settings and saves what it renews.
 */
#include "dropbox/dropbox_auth.h"

#include "app/dispatcher.h"
#include "app/web.h"
#include "base/ids.h"
#include "base/time.h"
#include "base/utils.h"
#include "dropbox/records.h"
#include "settings/settings.h"

namespace kvaro {
namespace {

// The page gets this address back along with the authorization URL, because the token exchange
// must name the same redirect address.
constexpr auto callback_uri = "kvaro://dropbox-oauth-callback";
constexpr auto scope =
    "account_info.read files.metadata.read files.metadata.write files.content.read files.content.write";
constexpr size_t state_bytes = 4;
// Four hours, used when the reply doesn't state a lifetime.
constexpr uint64_t default_lifetime_seconds = 14400;
// A token with two minutes or less to live is renewed, so that it doesn't run out during the work
// it was fetched for.
constexpr uint64_t expiry_margin_seconds = 120;

HttpRequest token_request(const App& app, const FormFields& fields) {
    return form_request(app.deployment().dropbox_api_base + "/oauth2/token", fields);
}

// Turns the relative lifetime into a point in Unix time, which can still be compared after a
// restart.
int64_t expiry_of(const DropboxTokenResponse& token) {
    return unix_seconds_after(token.expires_in.value_or(default_lifetime_seconds));
}

// Sends nothing itself. The challenge is the SHA-256 hash of a verifier that appears only in the
// later exchange, so the address alone can't complete the sign-in. Offline access makes Dropbox
// issue a refresh token too.
Json start_dropbox_oauth(const App& app, std::string_view code_challenge) {
    const auto state = base64url_encode(random_bytes(state_bytes));
    const auto url = fmt::format(
        "{}/oauth2/authorize?client_id={}&response_type=code&redirect_uri={}&state={}&token_access_type=offline"
        "&scope={}&code_challenge={}&code_challenge_method=S256",
        app.deployment().dropbox_auth_base, percent_encode(effective_dropbox_app_key(app)),
        percent_encode(callback_uri), state, percent_encode(scope), percent_encode(code_challenge));
    return Json::Object{{"auth_url", url}, {"mode", "deeplink"}, {"redirect_uri", callback_uri}, {"state", state}};
}

// The code works once and only with the verifier that matches the earlier challenge.
Result<Json> dropbox_exchange_token(const App& app, const std::string& code, const std::string& code_verifier,
                                    const std::string& redirect_uri) {
    constexpr WebFailureTexts texts{"Dropbox token request failed: {}", "Dropbox token exchange failed ({}): {}"};
    const FormFields form{
        {"code", code},
        {"grant_type", "authorization_code"},
        {"client_id", effective_dropbox_app_key(app)},
        {"client_secret", effective_dropbox_app_secret(app)},
        {"redirect_uri", redirect_uri},
        {"code_verifier", code_verifier},
    };
    const auto token =
        TRY(fetch_record<DropboxTokenResponse>(token_request(app, form), texts, "Failed to parse Dropbox token: {}"));
    return Json::Object{
        {"access_token", token.access_token}, {"expiry", expiry_of(token)}, {"refresh_token", token.refresh_token}};
}

// Returns no refresh token: the one passed in stays in use.
Result<DropboxRefreshedToken> refresh_dropbox_token(const App& app, const std::string& refresh_token) {
    constexpr WebFailureTexts texts{"Dropbox refresh failed: {}", "Dropbox refresh failed ({}): {}"};
    const FormFields form{
        {"grant_type", "refresh_token"},
        {"refresh_token", refresh_token},
        {"client_id", effective_dropbox_app_key(app)},
        {"client_secret", effective_dropbox_app_secret(app)},
    };
    const auto token =
        TRY(fetch_record<DropboxTokenResponse>(token_request(app, form), texts, "Failed to parse Dropbox refresh: {}"));
    return DropboxRefreshedToken{.access_token = token.access_token, .expiry = expiry_of(token)};
}

}  // namespace

// Reads the settings, and goes to the network only if the stored token is missing or close to
// expiry. A failure to save the new token fails the call as well.
Result<std::string> valid_dropbox_access_token(const App& app) {
    const auto stored = TRY(load_settings(app));
    auto access_token = stored.dropbox_access_token.value_or("");
    // A missing expiry counts as 0, which is long past, so such a token is renewed.
    if (!access_token.empty() && lasts_longer_than(stored.dropbox_token_expiry.value_or(0), expiry_margin_seconds))
        return access_token;

    const auto refresh_token = stored.dropbox_refresh_token.value_or("");
    if (refresh_token.empty())
        return fail("Dropbox is not connected (missing refresh token).");
    const auto fresh = TRY(refresh_dropbox_token(app, refresh_token));
    TRY(update_settings(app, [&](AppSettings& settings) -> Result<void> {
        // The user may have unlinked this account, or linked another, while the request was under way.
        if (settings.dropbox_refresh_token == refresh_token) {
            settings.dropbox_access_token = fresh.access_token;
            settings.dropbox_token_expiry = fresh.expiry;
        }
        return {};
    }));
    // Returned even if the linked account changed meanwhile and the settings were left as they
    // were.
    return fresh.access_token;
}

// The argument names stand in the order of each function's parameters after `app`.
void add_dropbox_auth_commands(Dispatcher& commands) {
    commands.web("start_dropbox_oauth", start_dropbox_oauth, {"codeChallenge"});
    commands.web("dropbox_exchange_token", dropbox_exchange_token, {"code", "codeVerifier", "redirectUri"});
    commands.web("refresh_dropbox_token", refresh_dropbox_token, {"refreshToken"});
}

}  // namespace kvaro
