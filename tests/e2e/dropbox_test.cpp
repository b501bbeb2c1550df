/*
 * Drives the program's window through linking a Dropbox account, choosing a folder and editing a
 * note, while a fake server answers in Dropbox's place. The fixture points the three Dropbox base
 * addresses at that server before a test body makes its Window. The uploads that the server has
 * recorded are what changes as a test goes on: a download is answered from the latest of them. The
 * tests judge the program by the requests recorded and by the settings it has stored, besides what
 * the page shows.
 */
#include <map>

#include "base/text.h"
#include "base/utils.h"
#include "e2e/browser_fixture.h"
#include "e2e/rig/window.h"
#include "e2e/vault_fixture.h"
#include "json/json.h"
#include "settings/settings.h"
#include "support/fake_claude.h"
#include "support/matchers.h"
#include "support/test_app.h"

namespace kvaro::testing {
namespace {

using Request = FakeServer::Request;
using Response = FakeServer::Response;
using ::testing::HasSubstr;

const Css editor{".cm-content"};

/// Ada's Dropbox, which holds /My Notes/Work/Plan.md.
class Dropbox : public ::testing::Test {
protected:
    Dropbox() {
        install_browser();
        const Json deployment = Json::Object{
            {"dropbox_auth_base", server.url()},
            {"dropbox_api_base", server.url()},
            {"dropbox_content_base", server.url()},
        };
        set_environment("KVARO_DEPLOYMENT", put_file("deployment.json", json::to_text(deployment)));

        // One answer serves both the exchange of a code and the renewal of a token. Its "fresh"
        // can be told from the "stale" token that the second test stores.
        server.on("POST", "/oauth2/token",
                  FakeServer::json(Json::Object{{"access_token", "fresh"}, {"refresh_token", "refresh"}}));
        server.on("POST", "/2/users/get_current_account",
                  Response{.body = R"({"account_id":"1","email":"ada@example.com","name":{"display_name":"Ada"}})"});
        server.on("POST", "/2/files/list_folder", list);
        // The text is worked out at each request, so a download after an upload gets the new text.
        server.on("POST", "/2/files/download", [this](const Request&) { return Response{.body = plan()}; });
        server.on("POST", "/2/files/upload", Response{});
    }

    // Answers with the one child of the folder asked for. The path is lowercased first, so "/My
    // Notes" finds the key "/my notes", and its child Work gets the path_lower "/my notes/work". A
    // folder that the map lacks makes at() throw.
    static Response list(const Request& request) {
        static const std::map<std::string, std::string> children{
            {"", "My Notes"}, {"/my notes", "Work"}, {"/my notes/work", "Plan.md"}};
        const auto folder = to_lower(request.json()["path"].string_or(""));
        const auto& name = children.at(folder);
        const Json entry = Json::Object{{".tag", name.ends_with(".md") ? "file" : "folder"},
                                        {"name", name},
                                        {"path_lower", folder + "/" + to_lower(name)}};
        return FakeServer::json(Json::Object{{"entries", Json::Array{entry}}});
    }

    std::vector<Request> uploads() const { return server.requests("/2/files/upload"); }
    // "Draft" until something is uploaded, then the body of the latest upload, whichever path that
    // upload named.
    std::string plan() const { return uploads().empty() ? "Draft" : uploads().back().body; }

    /// Follows Dropbox's redirect, as the desktop does for the browser.
    static void come_back(Window& window, const std::string& query) {
        window.start_again({"kvaro://dropbox-oauth-callback?" + query});
    }

    // Loads the settings through a TestApp of its own, apart from the running window, so it shows
    // what has been saved and not what the window merely holds.
    static AppSettings stored() { return MUST(load_settings(TestApp().app)); }

    FakeServer server;
};

TEST_F(Dropbox, LinkChooseAFolderAndUnlink) {
    Window window;
    window.click("Open a Dropbox folder");
    window.click("Link Dropbox");
    window.expect_text("Enter an app key and secret first.");
    window.screenshot("dropbox-empty");
    window.fill("App key", "my-key");
    window.fill("App secret", "my-secret");

    open_browser(window, "Link Dropbox");
    // A link attempt is under way, so there is a state to compare with, and "guess" is not it.
    come_back(window, "code=forged&state=guess");
    window.expect_text("OAuth state mismatch or missing code.");
    // The forged code must be turned down before anything is sent, so not even the token exchange
    // may show up here.
    EXPECT_TRUE(server.requests().empty());

    // A new attempt brings a new consent address, and the state in it is the one that the callback
    // has to repeat.
    const auto consent = open_browser(window, "Link Dropbox");
    come_back(window, "code=granted&state=" + consent.query("state").value());
    window.expect_text("Linked ada@example.com");
    const auto exchange = server.requests("/oauth2/token").at(0);
    EXPECT_EQ(exchange.form("code"), "granted");
    EXPECT_EQ(exchange.form("client_secret"), "my-secret");
    EXPECT_EQ(exchange.form("redirect_uri"), consent.query("redirect_uri"));
    // The consent address carries only the hash of the verifier. The exchange then reveals the
    // verifier itself, which has to hash to that same challenge.
    EXPECT_EQ(base64url_encode(sha256(exchange.form("code_verifier").value())), consent.query("code_challenge"));
    EXPECT_EQ(stored().dropbox_refresh_token, "refresh");
    window.screenshot("dropbox-linked");

    window.click("Choose folder…");
    window.click("My Notes");
    window.expect_visible("Work");
    window.screenshot("dropbox-folder");
    window.click("Use this folder");
    window.expect_visible(row("Work"));
    // The vault path holds the folder percent-encoded behind its prefix, "/" as %2F and the space
    // as %20, while the root path below keeps it as Dropbox names it.
    EXPECT_EQ(stored().vault_path, "dropbox:%2FMy%20Notes");
    EXPECT_EQ(stored().dropbox_root_path, "/My Notes");

    window.click("Settings");
    window.click("Unlink…");
    window.click("Unlink");
    window.expect_visible("Link Dropbox");
    EXPECT_FALSE(stored().dropbox_access_token || stored().dropbox_refresh_token || stored().vault_path);
}

TEST_F(Dropbox, RenewsTheTokenUploadsAnEditAndOverwritesNoNamesake) {
    // Saved before the Window exists, so that it starts with a linked vault. An expiry of 1 is
    // long past, which calls for a renewal before the token is used.
    MUST(save_settings(TestApp().app, {.vault_path = "dropbox:%2FMy%20Notes",
                                       .vault_type = "dropbox",
                                       .dropbox_access_token = "stale",
                                       .dropbox_refresh_token = "refresh",
                                       .dropbox_token_expiry = 1}));
    FakeClaude claude;
    // The script keeps a copy of the token file it finds in its working folder, which is read back
    // below as "token".
    claude.run(R"(record_input; cp .dropbox-token "$turn/token")");
    Window window;
    window.click(row("Work"));
    window.click(row("Plan.md"));
    window.expect_text("Draft", editor);
    window.fill(editor, "Ship it");
    window.expect_eventually("Uploading", [&] { return plan() == "Ship it"; });
    // The upload has to name the file by the lowercase path that the listing gave.
    EXPECT_THAT(uploads().back().header("Dropbox-API-Arg").value(), HasSubstr(R"("path":"/my notes/work/plan.md")"));
    window.screenshot("dropbox-vault");

    window.right_click(row("Work"));
    window.click("New note");
    // Differs from Plan.md in case alone, which Dropbox does not tell apart, so creating it would
    // hit the existing note.
    window.fill("Name", "PLAN");
    window.press("Enter");
    window.expect_text("File already exists");
    window.screenshot("dropbox-clash");
    window.click("Cancel");
    EXPECT_EQ(plan(), "Ship it");

    window.fill("Message", "Add a note");
    window.press("Enter");
    EXPECT_EQ(claude.file("token"), "fresh");
    EXPECT_THAT(claude.arguments(), ::testing::Contains(HasSubstr("./dropbox-new-vault")));

    // One renewal has to last for the listings, the download, the uploads and the assistant's
    // turn.
    EXPECT_EQ(server.requests("/oauth2/token").size(), 1U);
    EXPECT_EQ(stored().dropbox_access_token, "fresh");
    for (const auto& request : server.requests("/2/*"))
        EXPECT_EQ(request.header("Authorization"), "Bearer fresh");
}

}  // namespace
}  // namespace kvaro::testing
