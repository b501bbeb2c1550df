#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/field.h"

namespace kvaro {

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
