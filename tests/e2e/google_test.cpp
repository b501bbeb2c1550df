/*
 * Takes a window through Google sign-in against a local server: connecting accounts, showing their
 * agenda, switching and removing them, and the ways in which a sign-in can fail. A name carries
 * identity through the whole chain: the consent code "ada" buys "ada-token", each later request
 * sends that token back, and the routes read the name out of it. The tests play the user's browser
 * themselves by catching the consent address and then calling the redirect address. The fixture's
 * server and any saved settings must be in place before a Window is made.
 */
#include <csignal>
#include <map>
#include <thread>

#include "base/utils.h"
#include "e2e/browser_fixture.h"
#include "e2e/google_fixture.h"
#include "e2e/rig/window.h"
#include "platform/http.h"

namespace kvaro::testing {
namespace {

using Request = FakeServer::Request;

/// The code NAME buys the token NAME-token of NAME@example.com, whose agenda holds "Lunch with NAME". Each user
/// allowed Calendar and Drive, and not Gmail.
class GoogleAccounts : public ::testing::Test {
protected:
    // The members below are initialised before this body runs, so the handlers can refer to them
    // and the deployment file already points at the server.
    GoogleAccounts() {
        install_browser();
        // The code "ada" gives "ada-token". A request without a code gives "-token", whose owner
        // is the empty name.
        google.on("POST", "/token", [](const Request& request) {
            const auto token = request.form("code").value_or("") + "-token";
            return FakeServer::json(Json::Object{{"access_token", token}, {"refresh_token", "refresh"}});
        });
        // With the Gmail profile refused, the address and the name have to come from the user info
        // route below.
        google.on("GET", "/gmail/v1/users/me/profile", FakeServer::Response{.status = 403});
        // A name without an entry in full_names makes at() throw, so a new code needs an entry
        // there too.
        google.on("GET", "/oauth2/v3/userinfo", [this](const Request& request) {
            const auto name = owner(request);
            return FakeServer::json(Json::Object{{"email", name + "@example.com"},
                                                 {"name", full_names.at(name)},
                                                 {"picture", google.url("/photo/" + name)}});
        });
        // The calendar's ID is the bare name, which leads the app on to the events path registered
        // for that name below.
        google.on("GET", "/calendar/v3/users/me/calendarList", [](const Request& request) {
            return list_of(Json::Object{{"id", owner(request)}, {"summary", owner(request)}, {"selected", true}});
        });
        for (const std::string name : {"ada", "grace"})
            google.on("GET", "/calendar/v3/calendars/" + name + "/events", lunch);
    }

    // The event fills exactly the range that was asked for, so it is in view whatever dates the
    // calendar requests. Its title comes from the token and not from the path, so it also shows
    // whose token was used.
    static FakeServer::Response lunch(const Request& request) {
        return list_of(Json::Object{{"id", "lunch"},
                                    {"summary", "Lunch with " + owner(request)},
                                    {"start", Json::Object{{"dateTime", request.query("timeMin").value_or("")}}},
                                    {"end", Json::Object{{"dateTime", request.query("timeMax").value_or("")}}}});
    }

    static FakeServer::Response list_of(const Json& item) {
        return FakeServer::json(Json::Object{{"items", Json::Array{item}}});
    }

    // The size of "Bearer" is 7, because it counts the terminating null, and so it also skips the
    // space: "Bearer ada-token" becomes "ada-token" and then "ada". The default has those 7
    // characters too, so a request without the header gives an empty name instead of an exception.
    static std::string owner(const Request& request) {
        const auto token = request.header("Authorization").value_or("Bearer ").substr(std::size("Bearer"));
        return token.substr(0, token.find('-'));
    }

    /// Follows Google's redirect, as the browser does once the user has decided.
    static void come_back(const Request& consent, const std::string& outcome) {
        // The state goes back just as the app sent it, and the outcome is appended as it stands,
        // so it must already be in query form, such as "code=ada" or "error=access_denied".
        const auto url = consent.query("redirect_uri").value() + "/?state=" + consent.query("state").value();
        MUST(platform::send({.url = url + "&" + outcome}));
    }

    static void open_section(Window& window) {
        window.click("Settings");
        window.click("Google");
    }

    // Declared before the server and therefore destroyed after it, since the server's handlers
    // read this map.
    const std::map<std::string, std::string> full_names = {{"ada", "Ada Lovelace"}, {"grace", "Grace Hopper"}};
    FakeGoogle google;
};

TEST_F(GoogleAccounts, SignInShowTheAgendaSwitchAndRemove) {
    Window window;
    window.click("Calendar");
    window.click("Set up Google");
    window.screenshot("google-empty");
    window.click("Sign in with Google");
    window.expect_text("Enter a client ID and secret first.");

    window.fill("Client ID", "my-client");
    window.fill("Client secret", "my-secret");
    window.expect_visible(Css{"input[type=password]"});
    // From here the app waits for the redirect, and the request that the browser was given holds
    // all that is needed to answer it.
    const auto consent = open_browser(window, "Sign in with Google");
    EXPECT_EQ(consent.path(), google.url("/o/oauth2/v2/auth"));
    EXPECT_EQ(consent.query("client_id"), "my-client");
    window.screenshot("google-waiting");
    come_back(consent, "code=ada");
    window.expect_text("Connected ada@example.com");

    const auto exchange = google.requests("/token").at(0);
    EXPECT_EQ(exchange.form("client_secret"), "my-secret");
    EXPECT_EQ(exchange.form("redirect_uri"), consent.query("redirect_uri"));
    // The consent address carries only the hash of the verifier. The verifier itself first appears
    // in the token exchange, and the two must match.
    EXPECT_EQ(base64url_encode(sha256(exchange.form("code_verifier").value())), consent.query("code_challenge"));

    // The first account stays active when a second is added, so the button to switch names grace.
    come_back(open_browser(window, "Add account"), "code=grace");
    window.expect_visible("Switch to grace@example.com");
    window.expect_text("Ada Lovelace");
    window.expect_text("Grace Hopper");
    // A picture from a plain http address is not shown.
    EXPECT_EQ(window.evaluate("[...document.querySelectorAll('.google-portrait')].map((shown) => shown.outerHTML)"),
              Json(Json::Array{R"(<span class="google-portrait" aria-hidden="true">AL</span>)",
                               R"(<span class="google-portrait" aria-hidden="true">GH</span>)"}));
    window.screenshot("google-accounts");
    // Accounts are stored in the order in which they were added, so index 1 is grace.
    const auto stored = MUST(load_settings(TestApp().app)).google_accounts.value();
    EXPECT_EQ(stored.at(1).display_name, "Grace Hopper");
    EXPECT_EQ(stored.at(1).picture, google.url("/photo/grace"));
    // The picture's address is stored, but the page must not even request it.
    EXPECT_THAT(google.requests("/photo/*"), ::testing::IsEmpty());
    window.click("Calendar");
    // The agenda joins the calendars of both accounts, not just those of the active one.
    window.expect_text("Lunch with ada");
    window.expect_text("Lunch with grace");

    open_section(window);
    window.click("Switch to grace@example.com");
    window.expect_visible("Switch to ada@example.com");
    // Grace is active at this point, so the loop removes first the active account and then the
    // last one left.
    for (const std::string email : {"grace@example.com", "ada@example.com"}) {
        window.click("Remove " + email);
        // The first click only asks; this one confirms.
        window.click("Remove");
        window.expect_gone("Remove " + email);
    }
    window.click("Calendar");
    window.expect_text("Connect your Google account");
}

TEST_F(GoogleAccounts, ASignInThatIsRefusedOrCancelledAddsNobody) {
    MUST(save_settings(TestApp().app, {.google_client_id = "my-client"}));
    Window window;
    open_section(window);

    come_back(open_browser(window, "Sign in with Google"), "error=access_denied");
    window.expect_text("Access was not granted");
    window.screenshot("google-denied");

    // The tab of a sign-in that was given up on can no longer answer.
    const auto cancelled = open_browser(window, "Sign in with Google");
    window.click("Cancel");
    const auto current = open_browser(window, "Sign in with Google");
    // This is sent while the next sign-in is already waiting, so the new one must not answer at
    // the address of the cancelled one.
    EXPECT_FALSE(platform::send({.url = cancelled.query("redirect_uri").value() + "/?code=late"}).has_value());

    // Takes the place of the fixture's route, so the code is exchanged and the sign-in fails only
    // at the step after it.
    google.on("GET", "/oauth2/v3/userinfo", FakeServer::Response{.status = 401, .body = "invalid_token"});
    come_back(current, "code=ada");
    window.expect_text("Google refused the user info (401): invalid_token");
    // The first exchange is ada's, so neither the denied sign-in nor the late code got as far as
    // asking for a token.
    EXPECT_EQ(google.requests("/token").at(0).form("code"), "ada");
    EXPECT_FALSE(MUST(load_settings(TestApp().app)).google_accounts);
}

/// A browser that ends at once is told with its own words, and leaves the user the address and a sign-in that still
/// waits for it; one that runs on is told nothing against it.
TEST_F(GoogleAccounts, ASignInWhoseBrowserEndsAtOnceSaysSoAndOffersTheAddress) {
    const std::string failed = "The browser could not be started. Open the address below in a browser yourself.";
    for (const bool ends : {true, false}) {
        SCOPED_TRACE(ends);
        // Saved in each round, so that the second starts from a client ID alone and not from the
        // account that the first connected.
        MUST(save_settings(TestApp().app, {.google_client_id = "my-client"}));
        // The program that runs on writes down its process ID, and exec keeps that ID for the
        // sleep, so the file names the process to look for at the end.
        install_program("xdg-open",
                        ends ? "echo 'Running as root without --no-sandbox is not supported.' >&2; exit 1"
                             : R"(echo "$$" > "$HOME/opener"; echo 'Opening in an existing session'; exec sleep 60)");
        Window window;
        open_section(window);
        window.click("Sign in with Google");
        window.expect_text("If no browser opened, open this address in one yourself.");
        // Neither of these programs records the address it was given, so it is read from the page.
        // If the field is missing, the empty text fails the next check.
        const auto address = window.evaluate("document.querySelector('input[readonly]').value").string_or("");
        EXPECT_TRUE(address.starts_with(google.url("/o/oauth2/v2/auth") + "?")) << address;
        if (ends) {
            window.expect_text(failed);
            window.click("Details");
            window.expect_text("Running as root without --no-sandbox is not supported.");
            window.screenshot("google-browser-ended");
        } else {
            // Past the time in which an ending is told.
            std::this_thread::sleep_for(std::chrono::seconds(3));
            window.expect_no_text(failed);
            window.expect_text("Waiting for you to sign in with your browser…");
            window.screenshot("google-browser-runs-on");
        }
        // Only the query of the request is read, so the whole address will do as its target. The
        // sign-in completes in both rounds, even after the browser failed.
        come_back(FakeServer::Request{.target = address}, "code=ada");
        window.expect_text("Connected ada@example.com");
    }
    const int opener = std::stoi(file_content(home_path("opener")));
    // A result of 0 means that the process was still there to receive the signal, which also cuts
    // its 60-second sleep short.
    EXPECT_EQ(::kill(opener, SIGKILL), 0) << "the opener that ran on was ended";
}

}  // namespace
}  // namespace kvaro::testing
