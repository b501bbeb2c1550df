#include "google/google_auth.h"

#include "app/app.h"
#include "app/background.h"
#include "app/web.h"
#include "base/cancellation.h"
#include "base/ids.h"
#include "base/text.h"
#include "base/time.h"
#include "base/utils.h"
#include "embedded/sign_in_page.h"
#include "platform/listener.h"
#include "settings/settings.h"

namespace kvaro {
namespace {

/// Names, not addresses: they stay the same wherever the services are reached.
constexpr std::string_view scopes =
    "openid email profile https://www.googleapis.com/auth/drive https://www.googleapis.com/auth/calendar "
    "https://www.googleapis.com/auth/gmail.modify";
constexpr std::size_t state_bytes = 16;
constexpr uint64_t default_lifetime_seconds = 3600;
constexpr WebFailureTexts user_info_texts{"Google user info request failed: {}",
                                          "Google refused the user info ({}): {}"};

/// Google compares the one in the exchange with the one that the browser was given.
std::string redirect_uri(uint16_t port) {
    return fmt::format("http://127.0.0.1:{}", port);
}

std::string authorization_url(const App& app, uint16_t port, std::string_view code_challenge, std::string_view state) {
    return fmt::format(
        "{}?client_id={}&redirect_uri={}&response_type=code&scope={}&code_challenge={}&code_challenge_method=S256"
        "&state={}&access_type=offline&prompt=consent",
        app.deployment().google_auth_url, percent_encode(effective_google_client_id(app)),
        percent_encode(redirect_uri(port)), percent_encode(scopes), percent_encode(code_challenge),
        percent_encode(state));
}

std::string browser_answer(std::string_view heading) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" +
           replace_all(trim(embedded::sign_in_page), "{heading}", heading);
}

Result<std::string> receive_code(platform::Listener listener, std::string_view expected_state) {
    Result<std::string> code;
    const auto answer = [&](std::string_view request_head) {
        code = authorization_code(request_head, expected_state);
        return browser_answer(code ? "Authentication Successful" : "Authentication Failed");
    };
    TRY(std::move(listener).serve_once(answer), "Accept failed: {}");
    return code;
}

struct Callback {
    platform::Listener listener;
    uint16_t port = 0;
    std::string state;
    GoogleSignIns::Started sign_in;
};

void oauth_callback_listener(const App& app, Callback callback) {
    const CancellationScope scope(callback.sign_in.superseded);
    const auto code = receive_code(std::move(callback.listener), callback.state);
    // Nobody waits for a sign-in that a later one has replaced, nor for any once Kvaro quits.
    if (stop_requested())
        return;
    const uint64_t number = callback.sign_in.number;
    if (code)
        app.emit("google:auth-code", GoogleAuthCode{*code, callback.port, number});
    else
        app.emit("google:auth-error", GoogleAuthError{code.error().text, callback.port, number});
}

int64_t expiry_of(const GoogleTokenResponse& answer) {
    return unix_seconds_after(answer.expires_in.value_or(default_lifetime_seconds));
}

std::string describe_refusal(uint16_t status) {
    if (status == 401)
        return "OAuth token is invalid or expired.";
    if (status == 403)
        return "OAuth token is valid but missing required Gmail scope.";
    return fmt::format("OAuth token validation failed with HTTP {}.", status);
}

}  // namespace

GoogleSignIns::Started GoogleSignIns::begin() {
    const std::scoped_lock lock(mutex_);
    std::exchange(latest_stop_, {}).request_stop();
    return {++latest_, latest_stop_.get_token()};
}

Result<std::string> authorization_code(std::string_view request_head, std::string_view expected_state) {
    const auto request_line = to_valid_utf8(request_head.substr(0, request_head.find('\n')));
    if (query_param(request_line, "state") != expected_state)
        return fail("State mismatch – possible CSRF");
    if (auto code = query_param(request_line, "code"))
        return std::move(*code);
    return fail("{}", query_param(request_line, "error").value_or("No code in callback"));
}

Result<GoogleOAuthStart> start_google_oauth(App& app, const std::string& code_challenge) {
    auto listener = TRY(platform::Listener::create(), "Failed to bind OAuth listener: {}");
    const uint16_t port = TRY(listener.port(), "Failed to get port: {}");
    Callback callback{std::move(listener), port, base64url_encode(random_bytes(state_bytes)),
                      app.state<GoogleSignIns>().begin()};
    GoogleOAuthStart started{authorization_url(app, port, code_challenge, callback.state), port, callback.state,
                             callback.sign_in.number};
    spawn_reporting_failure(
        app.tasks(),
        [&app, callback = std::move(callback)]() mutable { oauth_callback_listener(app, std::move(callback)); },
        [&app, port, number = started.sign_in](std::string_view why) {
            app.emit("google:auth-error", GoogleAuthError{fmt::format("Sign-in failed: {}", why), port, number});
        });
    return started;
}

Result<GoogleTokens> google_exchange_token(const App& app, const std::string& code, const std::string& code_verifier,
                                           uint16_t redirect_port) {
    constexpr WebFailureTexts texts{"Token exchange request failed: {}", "Token exchange failed ({}): {}"};
    const FormFields form{
        {"code", code},
        {"client_id", effective_google_client_id(app)},
        {"client_secret", effective_google_client_secret(app)},
        {"redirect_uri", redirect_uri(redirect_port)},
        {"grant_type", "authorization_code"},
        {"code_verifier", code_verifier},
    };
    const auto answer = TRY(fetch_record<GoogleTokenResponse>(form_request(app.deployment().google_token_url, form),
                                                              texts, "Failed to parse token response: {}"));
    return GoogleTokens{answer.access_token, expiry_of(answer), answer.refresh_token};
}

Result<RenewedGoogleToken> refresh_google_token(const App& app, const std::string& refresh_token) {
    constexpr WebFailureTexts texts{"Token refresh request failed: {}", "Token refresh failed ({}): {}"};
    const FormFields form{
        {"refresh_token", refresh_token},
        {"client_id", effective_google_client_id(app)},
        {"client_secret", effective_google_client_secret(app)},
        {"grant_type", "refresh_token"},
    };
    const auto answer = TRY(fetch_record<GoogleTokenResponse>(form_request(app.deployment().google_token_url, form),
                                                              texts, "Failed to parse refresh response: {}"));
    return RenewedGoogleToken{answer.access_token, expiry_of(answer)};
}

Result<GoogleUserInfo> google_user_info(const App& app, const std::string& access_token) {
    const HttpRequest request{.url = app.deployment().google_api_base + "/oauth2/v3/userinfo",
                              .headers = {bearer(access_token)}};
    auto info = TRY(fetch_record<GoogleUserInfo>(request, user_info_texts, "Failed to parse Google user info: {}"));
    if (info.email.value_or("").empty())
        return fail("Google did not tell the account’s e-mail address.");
    return info;
}

Result<OAuthTokenTestResult> test_google_oauth_access_token(const App& app, const std::string& access_token) {
    const auto token = trim(access_token);
    if (token.empty())
        return OAuthTokenTestResult{.message = "Missing access token."};

    const HttpRequest request{.url = app.deployment().gmail_api_base + "/gmail/v1/users/me/profile",
                              .headers = {bearer(token)}};
    auto response = TRY(platform::send(request), "OAuth token validation request failed: {}");
    const auto status = static_cast<uint16_t>(response.status());
    if (!response.is_success())
        return OAuthTokenTestResult{.status_code = status, .message = describe_refusal(status)};

    const auto profile = TRY(read_record<Json>(response), "Failed to parse Gmail profile response: {}");
    OAuthTokenTestResult result{
        .success = true, .status_code = status, .message = "Bot account is connected and token is valid."};
    if (const std::string* email = profile["emailAddress"].as_string())
        result.email = *email;
    return result;
}

}  // namespace kvaro
