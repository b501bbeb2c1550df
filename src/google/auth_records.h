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
    /// Tells this sign-in's events from those of others. A port could be given again once its listener is closed.
    uint64_t sign_in = 0;

    static constexpr auto fields() {
        return std::tuple{
            Field{"auth_url", &GoogleOAuthStart::auth_url},
            Field{"port", &GoogleOAuthStart::port},
            Field{"state", &GoogleOAuthStart::state},
            Field{"sign_in", &GoogleOAuthStart::sign_in},
        };
    }
};

/// The payload of "google:auth-code".
struct GoogleAuthCode {
    std::string code;
    uint16_t port = 0;
    uint64_t sign_in = 0;

    static constexpr auto fields() {
        return std::tuple{
            Field{"code", &GoogleAuthCode::code},
            Field{"port", &GoogleAuthCode::port},
            Field{"sign_in", &GoogleAuthCode::sign_in},
        };
    }
};

/// The payload of "google:auth-error".
struct GoogleAuthError {
    std::string message;
    uint16_t port = 0;
    uint64_t sign_in = 0;

    static constexpr auto fields() {
        return std::tuple{
            Field{"message", &GoogleAuthError::message},
            Field{"port", &GoogleAuthError::port},
            Field{"sign_in", &GoogleAuthError::sign_in},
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

/// Who signed in, as the OpenID user information tells it. A grant without Gmail still has it.
struct GoogleUserInfo {
    /// Never absent in a result of ours.
    std::optional<std::string> email;
    std::optional<std::string> name;
    /// The address of the profile picture.
    std::optional<std::string> picture;

    static constexpr std::string_view record_name = "GoogleUserInfo";
    static constexpr auto fields() {
        return std::tuple{
            Field{"email", &GoogleUserInfo::email},
            Field{"name", &GoogleUserInfo::name},
            Field{"picture", &GoogleUserInfo::picture},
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
