#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/field.h"

namespace kvaro {

/// A sign-in that waits for the user's browser.
struct GoogleOAuthStart {
    std::string auth_url;
    uint16_t port = 0;
    std::string state;

    static constexpr auto fields() {
        return std::tuple{
            Field{"auth_url", &GoogleOAuthStart::auth_url},
            Field{"port", &GoogleOAuthStart::port},
            Field{"state", &GoogleOAuthStart::state},
        };
    }
};

/// The answer to a code exchange or a refresh.
struct GoogleTokenResponse {
    std::string access_token;
    std::optional<std::string> refresh_token;
    /// Seconds from now.
    std::optional<uint64_t> expires_in;

    static constexpr std::string_view record_name = "GoogleTokenResponse";
    static constexpr auto fields() {
        return std::tuple{
            Field{"access_token", &GoogleTokenResponse::access_token},
            Field{"refresh_token", &GoogleTokenResponse::refresh_token},
            Field{"expires_in", &GoogleTokenResponse::expires_in},
        };
    }
};

struct GoogleTokens {
    std::string access_token;
    /// Seconds since the Unix epoch.
    int64_t expiry = 0;
    std::optional<std::string> refresh_token;

    static constexpr auto fields() {
        return std::tuple{
            Field{"access_token", &GoogleTokens::access_token},
            Field{"expiry", &GoogleTokens::expiry},
            Field{"refresh_token", &GoogleTokens::refresh_token},
        };
    }
};

struct RenewedGoogleToken {
    std::string access_token;
    /// Seconds since the Unix epoch.
    int64_t expiry = 0;

    static constexpr auto fields() {
        return std::tuple{
            Field{"access_token", &RenewedGoogleToken::access_token},
            Field{"expiry", &RenewedGoogleToken::expiry},
        };
    }
};

struct OAuthTokenTestResult {
    bool success = false;
    /// Absent when no request was made.
    std::optional<uint16_t> status_code;
    std::string message;
    std::optional<std::string> email;

    static constexpr auto fields() {
        return std::tuple{
            Field{"success", &OAuthTokenTestResult::success},
            Field{"status_code", &OAuthTokenTestResult::status_code},
            Field{"message", &OAuthTokenTestResult::message},
            Field{"email", &OAuthTokenTestResult::email},
        };
    }
};

}  // namespace kvaro
