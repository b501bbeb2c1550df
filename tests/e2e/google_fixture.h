#pragma once

#include <string>

#include "json/json.h"
#include "settings/settings.h"
#include "support/fake_server.h"
#include "support/matchers.h"
#include "support/sandbox.h"
#include "support/test_app.h"

namespace kvaro::testing {

/// A server that the next `Window` takes for Google. It answers nothing until the test gives it routes.
class FakeGoogle : public FakeServer {
public:
    FakeGoogle() {
        const Json deployment = Json::Object{
            {"google_auth_url", url("/o/oauth2/v2/auth")},
            {"google_token_url", url("/token")},
            {"google_api_base", url()},
            {"gmail_api_base", url()},
        };
        set_environment("KVARO_DEPLOYMENT", put_file("deployment.json", json::to_text(deployment)));
    }
};

/// Stores an active account whose access token needs no renewal.
inline void use_google_account(const std::string& email = "ada@example.com", const std::string& token = "ada-token") {
    constexpr uint64_t year_2100 = 4'102'444'800;
    MUST(update_settings(TestApp().app, [&](AppSettings& settings) -> Result<void> {
        settings.google_accounts = std::vector<GoogleAccount>{
            {.id = email, .email = email, .access_token = token, .refresh_token = "refresh", .token_expiry = year_2100},
        };
        settings.active_google_account_id = email;
        return {};
    }));
}

}  // namespace kvaro::testing
