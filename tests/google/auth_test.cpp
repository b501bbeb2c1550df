/*
 * Checks signing in with Google from the authorization address to a stored and renewed account,
 * with a fake server in Google's place. The tests play the browser themselves: they start a
 * sign-in, connect to its port on the loopback address, send the redirect as raw HTTP and compare
 * both the page sent back and the event raised. The `state` of a started sign-in has to come back
 * in the redirect, so each one is built from the result of `start_google_oauth`. One test goes
 * through the `Driver` to cover commands, logging and quitting together; the others use a
 * `TestApp`.
 */
#include <filesystem>

#include <netinet/in.h>
#include <sys/socket.h>

#include "base/time.h"
#include "google/commands.h"
#include "google/google_auth.h"
#include "platform/linux/os_error.h"
#include "support/driver.h"
#include "support/fake_server.h"
#include "support/matchers.h"
#include "support/sandbox.h"
#include "support/test_app.h"

namespace kvaro::testing {
namespace {

using namespace ::testing;
using namespace std::chrono_literals;
using platform::Descriptor;

constexpr auto profile_path = "/gmail/v1/users/me/profile";
constexpr auto user_info_path = "/oauth2/v3/userinfo";

// Gives back a failure instead of ending the test, so callers choose how to treat it. Port and
// address are converted to network byte order, as the socket calls require.
Result<Descriptor> connect_to(uint16_t port) {
    auto browser = TRY(Descriptor::adopt(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)));
    const sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(port), .sin_addr = {htonl(INADDR_LOOPBACK)}};
    TRY(platform::check(connect(browser.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address)));
    return browser;
}

// Ends when the other side closes the connection, so it also relies on the listener closing after
// its answer.
std::string read_to_end(const Descriptor& browser) {
    std::string answer;
    while (MUST(browser.read_some(answer)) > 0) {
    }
    return answer;
}

// The query goes out as it stands, so callers must percent-encode it themselves. The result holds
// the status line and headers too, to match `page_headed`.
std::string redirect(uint16_t port, std::string_view query) {
    const auto browser = MUST(connect_to(port));
    MUST(browser.write_all(fmt::format("GET /?{} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", query)));
    return read_to_end(browser);
}

// The whole answer byte for byte. Since only the heading varies, a comparison also proves that no
// message from the query has got into the page.
std::string page_headed(std::string_view heading) {
    return fmt::format(
        "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<!DOCTYPE html><html><head><title>Kvaro"
        "</title></head><body style='font-family:system-ui,sans-serif;text-align:center;padding:60px;color:#333'>"
        "<h2 style='color:#1a73e8'>{}</h2><p>You can close this tab and return to Kvaro.</p></body></html>",
        heading);
}

// The slash in the id and the ampersand in the secret would spoil a form body if left unencoded.
// The word SECRET lets the log check find the client secret.
Deployment deployment_at(const std::string& base) {
    return {.google_token_url = base + "/token",
            .google_api_base = base,
            .gmail_api_base = base,
            .google_client_id = "client/1",
            .google_client_secret = "SECRET&client"};
}

struct GoogleAuth : Test {
    // Registers the commands so that tests can also reach them by name through `kvaro.call`.
    GoogleAuth() { add_google_commands(kvaro.commands); }

    // Must come before `kvaro`, whose deployment is built from this server's address.
    FakeServer server;
    TestApp kvaro{deployment_at(server.url())};
};

// A descriptor may close between being listed and being read. The error code then keeps
// `read_symlink` from throwing, and the empty path is not counted.
long sockets_open() {
    return std::ranges::count_if(std::filesystem::directory_iterator("/proc/self/fd"), [](const auto& entry) {
        std::error_code gone;
        return std::filesystem::read_symlink(entry.path(), gone).string().starts_with("socket:");
    });
}

// Linux lists one entry here for each thread of the process.
long threads_running() {
    return std::distance(std::filesystem::directory_iterator("/proc/self/task"), {});
}

// The user allowed Calendar but not Gmail, which answers 403: the account is still found and stored.
TEST_F(GoogleAuth, SignsInRenewsAndQuitsWithoutLoggingASecret) {
    // The lifetime of 0 makes the first token expire at once, so the first request for a valid
    // token has to renew it. The second answer names no lifetime, and its token must still count
    // as valid afterwards.
    server.on_each("POST", "/token",
                   {{.body = R"({"access_token":"SECRET-first","refresh_token":"SECRET/refresh","expires_in":0})"},
                    {.body = R"({"access_token":"SECRET-second"})"}});
    server.on("GET", profile_path, {.status = 403});
    server.on("GET", user_info_path,
              {.body = R"({"sub":"1","email":"ann@example.com","name":"Ann Lee","picture":"https://p.test/ann"})"});
    // Has to be set before the driver starts, so that it finds the fake server's addresses.
    set_environment("KVARO_DEPLOYMENT", put_file("deployment.json", json::to_text(deployment_at(server.url()))));
    Driver driver;
    const auto call = [&](std::string_view command, const Arguments& arguments) {
        return MUST(json::parse(MUST(driver.call(command, arguments))));
    };

    const Json start = call("start_google_oauth", {{"codeChallenge", "a challenge"}});
    const auto port = static_cast<uint16_t>(start["port"].as_u64().value());
    const auto state = start["state"].string_or("");
    // 22 characters are what 16 bytes take in base64url without padding.
    EXPECT_THAT(state, MatchesRegex("[A-Za-z0-9_-]{22}"));
    EXPECT_EQ(start["auth_url"].string_or(""),
              fmt::format("https://accounts.google.com/o/oauth2/v2/auth?client_id=client%2F1"
                          "&redirect_uri=http%3A%2F%2F127.0.0.1%3A{}&response_type=code&scope=openid%20email%20profile"
                          "%20https%3A%2F%2Fwww.googleapis.com%2Fauth%2Fdrive"
                          "%20https%3A%2F%2Fwww.googleapis.com%2Fauth%2Fcalendar"
                          "%20https%3A%2F%2Fwww.googleapis.com%2Fauth%2Fgmail.modify&code_challenge=a%20challenge"
                          "&code_challenge_method=S256&state={}&access_type=offline&prompt=consent",
                          port, state));

    // The code travels encoded as `4%2FSECRET`, must reach the page decoded as `4/SECRET`, and is
    // encoded anew in the exchange below.
    EXPECT_EQ(redirect(port, "code=4%2FSECRET&state=" + state), page_headed("Authentication Successful"));
    EXPECT_EQ(driver.next_event("google:auth-code"),
              fmt::format(R"({{"code":"4/SECRET","port":{},"sign_in":{}}})", port, start["sign_in"].as_u64().value()));

    // The port is passed on because the exchange must repeat the redirect address of the
    // authorization request.
    const Json tokens =
        call("google_exchange_token", {{"code", "4/SECRET"}, {"codeVerifier", "SECRET-v"}, {"redirectPort", port}});
    // The refusal is an answer with a status and not a failure of the command, so the sign-in can
    // go on.
    EXPECT_EQ(call("test_google_oauth_access_token", {{"accessToken", tokens["access_token"]}})["status_code"], 403);
    const Json owner = call("google_user_info", {{"accessToken", tokens["access_token"]}});
    EXPECT_EQ(call("add_google_account", {{"email", owner["email"]},
                                          {"displayName", owner["name"]},
                                          {"picture", owner["picture"]},
                                          {"accessToken", tokens["access_token"]},
                                          {"refreshToken", tokens["refresh_token"]},
                                          {"expiry", tokens["expiry"]}}),
              "ann@example.com");
    // The first call renews the expired token and the second must reuse the result. That leaves
    // four requests: exchange, profile, user info and one renewal.
    EXPECT_EQ(call("get_valid_google_token", {}), "SECRET-second");
    EXPECT_EQ(call("get_valid_google_token", {}), "SECRET-second");
    const Json account = call("get_active_google_account", {});
    EXPECT_EQ(account["display_name"], "Ann Lee");
    EXPECT_EQ(account["picture"], "https://p.test/ann");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4);
    EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].body, fmt::format("code=4%2FSECRET&client_id=client%2F1&client_secret=SECRET%26client"
                                            "&redirect_uri=http%3A%2F%2F127.0.0.1%3A{}&grant_type=authorization_code"
                                            "&code_verifier=SECRET-v",
                                            port));
    EXPECT_EQ(requests[2].target, user_info_path);
    EXPECT_EQ(requests[2].header("Authorization"), "Bearer SECRET-first");
    EXPECT_EQ(requests[3].body,
              "refresh_token=SECRET%2Frefresh&client_id=client%2F1&client_secret=SECRET%26client"
              "&grant_type=refresh_token");

    // Neither the listener nor the request ever ends by itself.
    EXPECT_NE(call("start_google_oauth", {{"codeChallenge", "abandoned"}})["state"], start["state"]);
    // Leaves the renewal without an answer. `send` does not wait for one, and the fifth request
    // shows that it is under way, so quitting has to cope with it and with the open listener.
    server.on("POST", "/token", FakeServer::hang);
    driver.send("refresh_google_account_token");
    ASSERT_TRUE(eventually([&] { return server.requests().size() == 5; }));
    EXPECT_EQ(driver.quit(), 0);
    EXPECT_THAT(driver.log_lines(), Contains("[add_google_account] Account created successfully: ann@example.com"));
    // The tokens, the code, the verifier and the client secret used above all contain this word,
    // so one search covers them.
    EXPECT_THAT(driver.log_lines(), Each(Not(HasSubstr("SECRET"))));
}

TEST_F(GoogleAuth, TheUserInfoNamesTheAccount) {
    // Pairs a body with either the resulting JSON or the failure's text. Other fields are dropped
    // and a missing name or picture becomes null, but an email is required and must not be empty.
    // In the last body the 7 is the tenth character, hence column 10.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"({"email":"a@b","name":"Ann","picture":"https://p.test/a","email_verified":true})",
         R"({"email":"a@b","name":"Ann","picture":"https://p.test/a"})"},
        {R"({"email":"a@b","name":null})", R"({"email":"a@b","name":null,"picture":null})"},
        {R"({"sub":"1","name":"Ann"})", "Google did not tell the account’s e-mail address."},
        {R"({"email":""})", "Google did not tell the account’s e-mail address."},
        {R"({"email":7})",
         "Failed to parse Google user info: error decoding response body: invalid type: integer "
         "`7`, expected a string at line 1 column 10"},
    };
    for (const auto& [body, outcome] : cases) {
        server.on("GET", user_info_path, {.body = std::string(body)});
        const auto info = google_user_info(kvaro.app, "token");
        EXPECT_EQ(info ? json::to_text(*info) : info.error().text, outcome) << body;
    }
    EXPECT_EQ(server.requests().back().header("Authorization"), "Bearer token");
}

TEST_F(GoogleAuth, AFailedSignInIsToldToTheBrowserAndThePage) {
    // The braces stand for the `state` of the sign-in just started. An error without the right
    // state is reported as a mismatch and its own text is not passed on. With the right state,
    // `%3Cb%3Eaccess+denied` is decoded to `<b>access denied`.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"code=c", "State mismatch – possible CSRF"},
        {"code=c&state={}x", "State mismatch – possible CSRF"},
        {"error=forged", "State mismatch – possible CSRF"},
        {"state={}&error=%3Cb%3Eaccess+denied", "<b>access denied"},
        {"state={}", "No code in callback"},
    };
    for (const auto& [query, message] : cases) {
        SCOPED_TRACE(query);
        const auto start = MUST(start_google_oauth(kvaro.app, "challenge"));
        // The pattern is known only at run time, hence `fmt::runtime`. A query without braces
        // leaves the extra argument unused, which fmt allows.
        EXPECT_EQ(redirect(start.port, fmt::format(fmt::runtime(query), start.state)),
                  page_headed("Authentication Failed"));
        EXPECT_EQ(kvaro.events.next("google:auth-error"),
                  Json(Json::Object{{"message", message}, {"port", start.port}, {"sign_in", start.sign_in}}));
    }
    EXPECT_THAT(kvaro.events.take_all("google:auth-code"), IsEmpty());
}

// Fifty abandoned sign-ins held a hundred descriptors and fifty threads, and the tab of any of them could end the
// sign-in that the user was in.
TEST_F(GoogleAuth, OnlyTheLatestSignInListens) {
    const auto resources = [] { return std::pair(sockets_open(), threads_running()); };
    // One sign-in is already listening when the baseline is taken, so the counts include the fake
    // server and whatever one listener needs.
    const auto first = MUST(start_google_oauth(kvaro.app, "challenge"));
    const auto with_one = resources();
    auto latest = first;
    for (int abandoned = 0; abandoned < 50; ++abandoned)
        latest = MUST(start_google_oauth(kvaro.app, "challenge"));
    // Earlier sign-ins may take a moment to let go of their sockets and threads, so the counts are
    // polled. Equal or lower counts mean that just one listener's share is left after 51 sign-ins.
    EXPECT_TRUE(eventually([&] {
        const auto now = resources();
        return now.first <= with_one.first && now.second <= with_one.second;
    }));
    // Growing numbers let the page tell a late event of an earlier sign-in from one of the present
    // sign-in.
    EXPECT_GT(latest.sign_in, first.sign_in);

    redirect(latest.port, "error=access_denied&state=" + latest.state);
    EXPECT_EQ(kvaro.events.next("google:auth-error"),
              Json(Json::Object{{"message", "access_denied"}, {"port", latest.port}, {"sign_in", latest.sign_in}}));
    // The abandoned sign-ins must end silently: an error event from one of them would look like a
    // failure of the present one.
    EXPECT_THAT(kvaro.events.take_all("google:auth-error"), IsEmpty());
}

TEST_F(GoogleAuth, WaitsOutSilentConnectionsAndARequestInPieces) {
    const auto start = MUST(start_google_oauth(kvaro.app, "challenge"));
    // Kept in a variable so that it stays open and silent to the end of the test. The next
    // connection closes at once without a request, and neither may use up the sign-in.
    const auto idle = MUST(connect_to(start.port));
    MUST(connect_to(start.port)).close();
    const auto browser = MUST(connect_to(start.port));
    // The first piece breaks off inside the code, so "a" and "b" have to be joined to "ab". The
    // second ends a header line but lacks the blank line that ends the request, so no answer may
    // come yet.
    for (const std::string& piece : {"GET /?state=" + start.state + "&code=a", std::string("b HTTP/1.1\r\nA: b\r\n")}) {
        MUST(browser.write_all(piece));
        ASSERT_FALSE(MUST(platform::wait_until_ready(browser, POLLIN, 30ms)));
    }
    MUST(browser.write_all("\r\n"));
    EXPECT_EQ(read_to_end(browser), page_headed("Authentication Successful"));
    EXPECT_EQ(kvaro.events.next("google:auth-code")["code"], "ab");
}

// An expiry beyond 2^53 - 1 would reach the page as some other number.
TEST_F(GoogleAuth, ExpiryCountsFromNow) {
    // A null lifetime counts as 3600 seconds, while 0 is taken at its word. The largest one must
    // be capped and not wrap around to a time in the past.
    const std::pair<Json, uint64_t> cases[] = {{{}, 3600}, {0, 0}, {UINT64_MAX, UINT64_MAX}};
    for (const auto& [expires_in, lifetime] : cases) {
        server.on("POST", "/token", FakeServer::json(Json::Object{{"access_token", "t"}, {"expires_in", expires_in}}));
        // The clock may advance during the calls, so the expiry is checked against times taken
        // before and after them.
        const auto earliest = unix_seconds_after(lifetime);
        const auto tokens = MUST(google_exchange_token(kvaro.app, "code", "verifier", 1));
        const auto renewed = MUST(refresh_google_token(kvaro.app, "r"));
        const auto latest = unix_seconds_after(lifetime);
        EXPECT_THAT(tokens.expiry, AllOf(Ge(earliest), Le(latest)));
        EXPECT_THAT(renewed.expiry, AllOf(Ge(earliest), Le(latest)));
        EXPECT_EQ(json::to_text(tokens),
                  fmt::format(R"({{"access_token":"t","expiry":{},"refresh_token":null}})", tokens.expiry));
    }
    EXPECT_EQ(unix_seconds_after(UINT64_MAX), 9'007'199'254'740'991);
}

TEST_F(GoogleAuth, TheTokenTestExplainsEachStatus) {
    const std::pair<int, std::string_view> cases[] = {
        {200, "Bot account is connected and token is valid."},
        {401, "OAuth token is invalid or expired."},
        {403, "OAuth token is valid but missing required Gmail scope."},
        {500, "OAuth token validation failed with HTTP 500."},
    };
    for (const auto& [status, message] : cases) {
        // The address has the wrong type on purpose: even with status 200 it must become a null
        // email and not a failure.
        server.on("GET", profile_path, {.status = status, .body = R"({"emailAddress":7})"});
        // The no-break space and the line break around the token must be trimmed, as the header
        // checked below shows.
        EXPECT_EQ(json::to_text(MUST(test_google_oauth_access_token(kvaro.app, "\u00a0token\n"))),
                  fmt::format(R"({{"success":{},"status_code":{},"message":"{}","email":null}})", status == 200, status,
                              message));
        EXPECT_EQ(server.requests().back().header("Authorization"), "Bearer token");
    }
}

TEST_F(GoogleAuth, ABlankOrBrokenTokenIsNeverSent) {
    EXPECT_EQ(json::to_text(MUST(test_google_oauth_access_token(kvaro.app, "  "))),
              R"({"success":false,"status_code":null,"message":"Missing access token.","email":null})");
    // A line break inside a token cannot be trimmed away and would start a new header. The call
    // has to fail before anything is sent, and without repeating the token in its message.
    EXPECT_THAT(test_google_oauth_access_token(kvaro.app, "SECRET\r\nX-Forged: 1"),
                FailsWith(AllOf(StartsWith("OAuth token validation request failed: "), Not(HasSubstr("SECRET")))));
    EXPECT_THAT(server.requests(), IsEmpty());
}

TEST_F(GoogleAuth, EachFailureNamesItsStep) {
    TestApp offline(deployment_at(server.refusing_url()));
    add_google_commands(offline.commands);
    // One set serves the four commands, so each is also handed arguments that it does not need.
    const Json::Object arguments{
        {"code", "c"}, {"codeVerifier", "v"}, {"redirectPort", 1}, {"refreshToken", ""}, {"accessToken", "t"}};
    const auto answer_with = [&](const FakeServer::Response& response) {
        server.on("POST", "*", response);
        server.on("GET", "*", response);
    };
    const struct {
        std::string command, unsent, unreadable, refused;
    } cases[] = {
        {"google_exchange_token",
         "Token exchange request failed: ", "Failed to parse token response: ", "Token exchange failed (400): "},
        {"refresh_google_token",
         "Token refresh request failed: ", "Failed to parse refresh response: ", "Token refresh failed (400): "},
        {"test_google_oauth_access_token",
         "OAuth token validation request failed: ", "Failed to parse Gmail profile response: ", ""},
        {"google_user_info", "Google user info request failed: ", "Failed to parse Google user info: ",
         "Google refused the user info (400): "},
    };
    for (const auto& [command, unsent, unreadable, refused] : cases) {
        SCOPED_TRACE(command);
        // Nothing accepts connections at this app's address, so the request itself fails.
        EXPECT_THAT(offline.call(command, arguments), FailsWith(StartsWith(unsent)));
        answer_with({.body = "<html>"});
        EXPECT_THAT(kvaro.call(command, arguments), FailsWith(StartsWith(unreadable)));
        // The JSON is complete, but the answer breaks off before its end, so it must not be used.
        answer_with({.body = R"({"access_token":"t"})", .ending = FakeServer::Ending::CutShort});
        EXPECT_THAT(kvaro.call(command, arguments), FailsWith(StartsWith(unreadable)));
        // The token test reports a refusal as a result with a status, so it has no failure to
        // compare here.
        if (refused.empty())
            continue;
        answer_with({.status = 400, .body = "invalid_grant"});
        EXPECT_THAT(kvaro.call(command, arguments), FailsWith(refused + "invalid_grant"));
        // A refusal whose body breaks off keeps its status and drops the partial text: the message
        // ends after `(400): `, without `invalid_`.
        answer_with({.status = 400, .body = "invalid_", .ending = FakeServer::Ending::CutShort});
        EXPECT_THAT(kvaro.call(command, arguments), FailsWith(refused));
    }
}

}  // namespace
}  // namespace kvaro::testing
