#pragma once

#include <cstdint>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/result.h"
#include "google/auth_records.h"

// OAuth with PKCE and a loopback redirect. Nothing here is stored: that is for google_account_manager.

namespace kvaro {

class App;

/// Only the latest sign-in listens for the browser. The tab of one that the user gave up on would otherwise hold a
/// port and a thread for as long as Kvaro runs.
class GoogleSignIns {
public:
    struct Started {
        uint64_t number;
        /// Fires when a later sign-in begins.
        std::stop_token superseded;
    };

    Started begin();

private:
    std::mutex mutex_;
    uint64_t latest_ = 0;
    std::stop_source latest_stop_;
};

/// Gives the address for the user's browser. The outcome follows as "google:auth-code" or "google:auth-error", each
/// carrying the sign-in's number, unless another sign-in has begun meanwhile.
Result<GoogleOAuthStart> start_google_oauth(App& app, const std::string& code_challenge);

/// The code in the request that the browser was redirected to make. Any local program can send one.
Result<std::string> authorization_code(std::string_view request_head, std::string_view expected_state);

/// `redirect_port` is the one that came with the code.
Result<GoogleTokens> google_exchange_token(const App& app, const std::string& code, const std::string& code_verifier,
                                           uint16_t redirect_port);

Result<RenewedGoogleToken> refresh_google_token(const App& app, const std::string& refresh_token);

/// Who signed in, from the user information that every grant includes, whichever services the user allowed.
Result<GoogleUserInfo> google_user_info(const App& app, const std::string& access_token);

/// Asks Gmail whose token this is. A token that Google refuses is a result, not a failure.
Result<OAuthTokenTestResult> test_google_oauth_access_token(const App& app, const std::string& access_token);

}  // namespace kvaro
