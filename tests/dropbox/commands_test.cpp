/*
 * Runs the Dropbox commands against a fake HTTP server and compares the requests that arrive, the
 * replies, the saved settings and the files on disk with what is expected. The fixture registers
 * the commands in a TestApp whose API and content addresses lead to that server. A test sets the
 * server's answer first, then runs a command and reads back what was sent. Requests pile up for
 * the length of a test, so the counts checked are running totals.
 */
#include "dropbox/commands.h"

#include <filesystem>

#include "base/text.h"
#include "base/time.h"
#include "base/utils.h"
#include "dropbox/dropbox_auth.h"
#include "dropbox/dropbox_paths.h"
#include "platform/files.h"
#include "settings/settings.h"
#include "support/fake_server.h"
#include "support/matchers.h"
#include "support/sandbox.h"
#include "support/test_app.h"

namespace kvaro::testing {
namespace {

using ::testing::AllOf;
using ::testing::Ge;
using ::testing::IsEmpty;
using ::testing::Le;
using ::testing::MatchesRegex;
using ::testing::SizeIs;
using ::testing::StartsWith;
using Response = FakeServer::Response;

/// The request without the headers that the HTTP client adds.
std::string describe(const FakeServer::Request& request) {
    std::string text = request.method + ' ' + request.target + '\n';
    for (const auto& [name, value] : request.headers) {
        if (name != "Host" && name != "Accept" && name != "Content-Length")
            text += name + ": " + value + '\n';
    }
    return text + request.body;
}

std::string api_call(std::string_view route, std::string_view body) {
    return fmt::format("POST /api/2/{}\nAuthorization: Bearer token\nContent-Type: application/json\n{}", route, body);
}

// The path goes into the JSON header as it stands, so the caller has to pass it already escaped.
std::string upload(std::string_view escaped_path, std::string_view body) {
    return fmt::format(
        "POST /content/2/files/upload\nAuthorization: Bearer token\n"
        R"(Dropbox-API-Arg: {{"autorename":false,"mode":"overwrite","mute":false,"path":"{}","strict_conflict":false}})"
        "\nContent-Type: application/octet-stream\n{}",
        escaped_path, body);
}

class Dropbox : public ::testing::Test {
protected:
    Dropbox() { add_dropbox_commands(app.commands); }

    Reply call(std::string_view command, Json::Object arguments = {}) const {
        // insert leaves a key that is already there alone, so the test's own arguments win over
        // these defaults.
        arguments.insert({{"accessToken", "token"},
                          {"refreshToken", "r/1"},
                          {"code", "c 1"},
                          {"codeVerifier", "v"},
                          {"redirectUri", "kvaro://x"},
                          {"folderPath", ""},
                          {"parentPath", "/Notes/"},
                          {"name", "É \"q\".md"},
                          {"path", "/a.md"},
                          {"pathLower", "/notes/a.md"},
                          {"newName", "b.md"},
                          {"dropboxPath", "/notes/a.md"},
                          {"fileName", "A.md"},
                          {"dropboxRoot", "/Notes"},
                          {"content", "text"},
                          {"contentBase64", "/wH+"},
                          {"mimeType", "a\nb"}});
        return app.call(command, std::move(arguments));
    }

    Json value_of(std::string_view command, Json::Object arguments = {}) const {
        return MUST(json::parse(MUST(call(command, std::move(arguments)))));
    }

    std::string download(Json::Object arguments = {}) const {
        return value_of("dropbox_download_file", std::move(arguments)).string_or("");
    }

    void answer(Response response) { server.on("POST", "*", std::move(response)); }
    std::string last_request() const { return describe(server.requests().at(server.requests().size() - 1)); }

    // Has to stay above app: members are built in the order of declaration, and the addresses
    // given to app come from server.url.
    FakeServer server;
    TestApp app{{.dropbox_auth_base = "https://auth.test",
                 .dropbox_api_base = server.url("/api"),
                 .dropbox_content_base = server.url("/content"),
                 .dropbox_app_key = "key",
                 .dropbox_app_secret = "secret"}};
};

TEST(DropboxPaths, JoinAndSplit) {
    // The parent loses surrounding spaces and trailing slashes, the name its leading slashes: "
    // /N/ " and "//a" give "/N/a". A space that starts the name stays, and a parent without a
    // leading slash is not given one.
    for (const auto& [parent, name, child] : std::vector<std::array<std::string, 3>>{
             {"", "a", "/a"}, {"///", "a", "/a"}, {" /N/ ", "//a", "/N/a"}, {"N", " a/b", "N/ a/b"}})
        EXPECT_EQ(dropbox_child_path(parent, name), child);
    // A trailing slash is ignored, then the path is cut at its last slash. Just that one slash
    // goes, so "/a//b" leaves "/a/".
    for (const auto& [path, parent] : std::vector<std::array<std::string, 2>>{
             {"/N/sub/", "/N"}, {"/a", ""}, {"a", ""}, {"/", ""}, {"/a//b", "/a/"}, {"//a", "/"}})
        EXPECT_EQ(dropbox_parent_path(path), parent);
}

TEST_F(Dropbox, JoinsAPathForThePage) {
    EXPECT_EQ(value_of("dropbox_join_path", {{"name", "/a.md"}}), "/Notes/a.md");
}

TEST_F(Dropbox, SendsExactRequests) {
    // The server's answer below calls its entry N, so this reply has to come from the arguments:
    // the name as given and the joined path in lower case, É included.
    const std::string entry = R"({"path_lower":"/notes/é \"q\".md","name":"É \"q\".md","is_folder":false})";
    const std::string escaped = R"(/Notes/\u00c9 \"q\".md)";
    // Columns are the command, the whole request and the reply. The base64 argument /wH+ holds the
    // bytes ff 01 fe, which are not valid UTF-8 and must arrive unchanged. The rename joins
    // newName to the parent of pathLower.
    const std::vector<std::array<std::string, 3>> cases{
        {"dropbox_get_current_account", api_call("users/get_current_account", "null"),
         R"({"account_id":"id","email":"","display_name":""})"},
        {"dropbox_list_folder",
         api_call("files/list_folder", R"({"include_mounted_folders":true,"path":"","recursive":false})"), "[]"},
        {"dropbox_create_folder",
         api_call("files/create_folder_v2", R"({"autorename":false,"path":"/Notes/É \"q\".md"})"),
         R"({"path_lower":"/n","name":"N","is_folder":true})"},
        {"dropbox_delete_path", api_call("files/delete_v2", R"({"path":"/a.md"})"), "null"},
        {"dropbox_rename",
         api_call("files/move_v2", R"({"allow_ownership_transfer":false,"allow_shared_folder":false,)"
                                   R"("autorename":false,"from_path":"/notes/a.md","to_path":"/notes/b.md"})"),
         "null"},
        {"dropbox_upload_file", upload("/notes/a.md", "text"), "null"},
        {"dropbox_upload_binary_file", upload("/notes/a.md", "\xff\x01\xfe"), "null"},
        {"dropbox_create_file", upload(escaped, "text"), entry},
        {"dropbox_upload_binary_to_folder", upload(escaped, "\xff\x01\xfe"), entry},
    };
    answer({.body = R"({"account_id":"id","name":{},"entries":[],"metadata":{"name":"N","path_lower":"/n"}})"});
    for (const auto& [command, request, reply] : cases) {
        EXPECT_THAT(call(command), IsOkWith(reply)) << command;
        EXPECT_EQ(last_request(), request);
    }
}

TEST_F(Dropbox, WordsEachFailure) {
    // Columns are the command and its wording for a request without an answer, for a refusing
    // status and for an unusable body. An empty last column marks a command that succeeds on {}
    // because it needs nothing from the body.
    const std::vector<std::array<std::string, 4>> cases{
        {"dropbox_exchange_token", "token request", "token exchange failed (409)", "Failed to parse Dropbox token: "},
        {"refresh_dropbox_token", "refresh", "refresh failed (409)", "Failed to parse Dropbox refresh: "},
        {"dropbox_get_current_account", "account request", "get_current_account HTTP 409",
         "Dropbox account parse error: "},
        {"dropbox_list_folder", "list_folder", "list_folder error (409)", "Failed to parse list_folder: "},
        {"dropbox_create_folder", "create_folder", "create_folder error (409)", "parse create_folder: "},
        {"dropbox_delete_path", "delete", "delete error (409)", ""},
        {"dropbox_rename", "move", "move error (409)", ""},
        {"dropbox_create_file", "upload", "upload error (409)", ""},
        {"dropbox_download_file", "download", "download error (409)", ""},
    };
    for (const auto& [command, unsent, refused, unreadable] : cases) {
        // The redirect moves the request on to refusing_url, so it has to be worded as a request
        // that failed, not as a refusal with a status.
        answer({.status = 307, .headers = {{"Location", server.refusing_url()}}});
        EXPECT_THAT(call(command), FailsWith(StartsWith("Dropbox " + unsent + " failed: ")));
        answer({.status = 409, .body = "no"});
        EXPECT_THAT(call(command), FailsWith("Dropbox " + refused + ": no"));
        answer({.body = "{}"});
        if (unreadable.empty())
            EXPECT_THAT(call(command), IsOk());
        else
            EXPECT_THAT(call(command), FailsWith(StartsWith(unreadable)));
    }
}

TEST_F(Dropbox, RefusesBadInputBeforeAnyRequest) {
    for (const auto* command : {"dropbox_upload_binary_file", "dropbox_upload_binary_to_folder"})
        EXPECT_THAT(call(command, {{"contentBase64", "data:,QQ=="}}), FailsWith(StartsWith("base64 decode: ")));
    // The first name is that of the path marker; a copy called that would take the marker's place.
    // The last is spelled as a list of characters because a string literal would end at its NUL.
    for (const auto& name : std::vector<std::string>{".kvaro-dbx-path", "", "..", "../a", "/a", "a\\b", {'a', '\0'}})
        EXPECT_THAT(call("dropbox_download_file", {{"fileName", name}}), FailsWith("Invalid file name: " + name));
    EXPECT_THAT(server.requests(), IsEmpty());
}

TEST_F(Dropbox, StartsEachSignInWithItsOwnState) {
    const auto start = value_of("start_dropbox_oauth", {{"codeChallenge", "a-_&"}});
    const auto state = start["state"].string_or("");
    EXPECT_THAT(state, MatchesRegex("[A-Za-z0-9_-]{6}"));
    EXPECT_EQ(start["redirect_uri"], "kvaro://dropbox-oauth-callback");
    EXPECT_EQ(start["auth_url"].string_or(""),
              "https://auth.test/oauth2/authorize?client_id=key&response_type=code"
              "&redirect_uri=kvaro%3A%2F%2Fdropbox-oauth-callback&state=" +
                  state +
                  "&token_access_type=offline&scope=account_info.read%20files.metadata.read%20files.metadata.write"
                  "%20files.content.read%20files.content.write&code_challenge=a-_%26&code_challenge_method=S256");
    EXPECT_NE(value_of("start_dropbox_oauth", {{"codeChallenge", ""}})["state"], start["state"]);
}

TEST_F(Dropbox, ExchangesAndRefreshesTokens) {
    const std::string head = "POST /api/oauth2/token\nContent-Type: application/x-www-form-urlencoded\n";
    const auto before = unix_seconds();
    answer({.body = R"({"access_token":"a","refresh_token":"r"})"});
    const auto token = value_of("dropbox_exchange_token");
    EXPECT_EQ(last_request(), head +
                                  "code=c+1&grant_type=authorization_code&client_id=key&client_secret=secret"
                                  "&redirect_uri=kvaro%3A%2F%2Fx&code_verifier=v");
    EXPECT_EQ(token["access_token"], "a");
    EXPECT_EQ(token["refresh_token"], "r");
    // The answer has no expires_in, so a lifetime of 14400 seconds, four hours, is assumed and
    // added to the current time.
    EXPECT_THAT(token["expiry"].as_u64().value_or(0), AllOf(Ge(before + 14400), Le(unix_seconds() + 14400)));

    // The page's numbers hold whole numbers exactly only up to 2^53 - 1.
    answer({.body = R"({"access_token":"b","refresh_token":"r","expires_in":18446744073709551615})"});
    // Adding the current time to the largest unsigned 64-bit number would wrap round to one second
    // ago, so the sum has to stop at the limit. The refresh token that the server sends along is
    // left out of the reply.
    EXPECT_THAT(call("refresh_dropbox_token"), IsOkWith(R"({"access_token":"b","expiry":9007199254740991})"));
    EXPECT_EQ(last_request(), head + "grant_type=refresh_token&refresh_token=r%2F1&client_id=key&client_secret=secret");
}

TEST_F(Dropbox, BackgroundWorkRefreshesOnlyATokenAboutToExpire) {
    EXPECT_THAT(valid_dropbox_access_token(app.app), FailsWith("Dropbox is not connected (missing refresh token)."));
    // Two minutes of life left count as about to expire, and the old token is not handed out when
    // the refresh fails.
    MUST(save_settings(
        app.app,
        {.dropbox_access_token = "old", .dropbox_refresh_token = "r", .dropbox_token_expiry = unix_seconds() + 120}));
    answer({.status = 401, .body = "no"});
    EXPECT_THAT(valid_dropbox_access_token(app.app), FailsWith("Dropbox refresh failed (401): no"));

    answer({.body = R"({"access_token":"new"})"});
    EXPECT_THAT(valid_dropbox_access_token(app.app), IsOkWith("new"));
    // Answered from the settings, where the call before saved the new token. The two requests are
    // the refused refresh and the successful one.
    EXPECT_THAT(valid_dropbox_access_token(app.app), IsOkWith("new"));
    EXPECT_THAT(server.requests(), SizeIs(2));

    // A time before 1970, as a file edited by hand may hold, has long passed.
    constexpr auto latest = std::numeric_limits<int64_t>::max();
    // At either end of the range, arithmetic with a safety margin could overflow. The far future
    // keeps the old token; the other two values refresh, which brings the total from two requests
    // to four.
    for (const int64_t expiry : {int64_t{-1}, std::numeric_limits<int64_t>::min(), latest}) {
        MUST(save_settings(
            app.app, {.dropbox_access_token = "old", .dropbox_refresh_token = "r", .dropbox_token_expiry = expiry}));
        EXPECT_THAT(valid_dropbox_access_token(app.app), IsOkWith(expiry == latest ? "old" : "new")) << expiry;
    }
    EXPECT_THAT(server.requests(), SizeIs(4));
}

TEST_F(Dropbox, BackgroundRefreshKeepsWhatWasSavedMeanwhile) {
    // Pairs of the refresh token found in the settings when the answer arrives and the access
    // token expected afterwards. Once another account is linked, the new token belongs to the
    // former one and must not be stored.
    for (const auto& [linked, stored] : {std::pair{"r", "new"}, std::pair{"another account", "old"}}) {
        MUST(save_settings(app.app, {.dropbox_refresh_token = "r"}));
        const AppSettings meanwhile{
            .auto_approve = true, .dropbox_access_token = "old", .dropbox_refresh_token = linked};
        // The handler runs while the refresh waits for its answer, so this save falls between the
        // reading of the settings and the storing of the token.
        server.on("POST", "*", [this, meanwhile](const FakeServer::Request&) {
            EXPECT_THAT(save_settings(app.app, meanwhile), IsOk());
            return Response{.body = R"({"access_token":"new"})"};
        });
        MUST(valid_dropbox_access_token(app.app));
        const auto settings = MUST(load_settings(app.app));
        EXPECT_TRUE(settings.auto_approve);
        EXPECT_EQ(settings.dropbox_access_token, stored);
    }
}

TEST_F(Dropbox, NamesTheAccountByTheBestNameItHas) {
    // The first name that is not blank after trimming wins: display name, familiar name, then
    // given name and surname with one space between them. A lone surname gets no space in front.
    for (const auto& [name, shown] : std::vector<std::array<std::string, 2>>{
             {R"({"display_name":" Ann Lee ","familiar_name":"Annie"})", "Ann Lee"},
             {R"({"display_name":" ","familiar_name":"Annie","given_name":"Ann"})", "Annie"},
             {R"({"given_name":"Ann ","surname":" Lee"})", "Ann Lee"},
             {R"({"surname":"Lee"})", "Lee"}}) {
        answer({.body = R"({"account_id":"id","name":)" + name + '}'});
        EXPECT_EQ(value_of("dropbox_get_current_account")["display_name"], shown);
    }
}

TEST_F(Dropbox, SortsAllPagesTogetherAndNeverGivesAPartialListing) {
    const auto page = [](const std::vector<std::string>& names, Json::Object body) {
        Json::Array entries;
        for (const auto& name : names)
            entries.push_back(
                Json::Object{{".tag", name.contains('.') ? "file" : "folder"}, {"name", name}, {"path_lower", ""}});
        body["entries"] = entries;
        return FakeServer::json(body);
    };
    const auto first = page({"Éb.md", "n.md", "B.md"}, {{"has_more", true}, {"cursor", "1"}});
    server.on_each("POST", "*",
                   {first, page({"N.md", "zeta"}, {{"has_more", true}, {"cursor", "2"}}),
                    page({"a.md", "éa.md"}, {{"cursor", "3"}})});
    std::vector<std::string> names;
    for (const auto& entry : MUST(json::from_value<Json::Array>(value_of("dropbox_list_folder"))))
        names.push_back(entry["name"].string_or(""));
    // The folder comes first although it arrives on the second page. Files compare without regard
    // to case, so éa.md precedes Éb.md, and accented letters follow the plain ones. n.md and N.md
    // differ in case alone and stand in their order of arrival.
    EXPECT_EQ(join(names, " "), "zeta a.md B.md n.md N.md éa.md Éb.md");
    EXPECT_EQ(server.requests().at(1).body, R"({"cursor":"1"})");
    EXPECT_EQ(last_request(), api_call("files/list_folder/continue", R"({"cursor":"2"})"));

    server.on_each("POST", "*", {first, page({}, {{"has_more", true}})});
    EXPECT_THAT(call("dropbox_list_folder"), FailsWith("Dropbox list_folder: missing cursor"));
    server.on_each("POST", "*", {first, {.status = 500}});
    EXPECT_THAT(call("dropbox_list_folder"), FailsWith("Dropbox list_folder error (500): "));
}

TEST_F(Dropbox, DownloadsAnAwkwardNameBesideItsMarker) {
    const std::string name = "\"é😀\n\x01\x7f.md";
    const std::string path = "/a\\b/" + name;
    answer({.body = "\xff text"});
    const auto copy = download({{"dropboxPath", path}, {"fileName", name}});
    EXPECT_EQ(last_request(),
              "POST /content/2/files/download\nAuthorization: Bearer token\n"
              R"(Dropbox-API-Arg: {"path":"/a\\b/\"\u00e9\ud83d\ude00\n\u0001\u007f.md"})"
              "\n");
    // The hashes of the vault root and of the Dropbox path keep files of the same name from
    // different folders apart, along with their markers.
    EXPECT_EQ(copy, sandbox_path(join({"tmp/kvaro-dropbox", sha256_hex("/Notes"), sha256_hex(path), name}, "/")));
    EXPECT_EQ(file_content(copy), "\xff text");
    EXPECT_EQ(file_mode(copy), 0600);
    EXPECT_EQ(value_of("dropbox_read_path_marker", {{"tempFilePath", copy}}), path);
}

TEST_F(Dropbox, ReplacesTheCopyOnlyWithWholeNewContent) {
    answer({.body = "first"});
    const auto copy = download();
    // The identity tells whether the file itself was replaced; a second download of the same bytes
    // has to leave it in place.
    const auto identity = MUST(platform::file_info(copy)).identity;
    download();
    EXPECT_EQ(MUST(platform::file_info(copy)).identity, identity);

    answer({.status = 404, .body = "not found"});
    EXPECT_THAT(call("dropbox_download_file"), FailsWith("Dropbox download error (404): not found"));
    // The answer breaks off after "sec", so the new content must be complete before the old copy
    // is touched.
    answer({.body = "sec", .ending = FakeServer::Ending::CutShort});
    EXPECT_THAT(call("dropbox_download_file"), FailsWith(StartsWith("Failed to read download body: ")));
    EXPECT_EQ(file_content(copy), "first");

    answer({.body = "second"});
    EXPECT_EQ(download(), copy);
    EXPECT_EQ(file_content(copy), "second");
}

TEST_F(Dropbox, WritesNothingThroughAPlantedMirror) {
    std::filesystem::create_directory("theirs");
    // A link stands where the mirror folder belongs; following it would put the download into
    // theirs. The refusal is reported in the words of a system error.
    std::filesystem::create_directory_symlink(sandbox_path("theirs"), "tmp/kvaro-dropbox");
    answer({.body = "secret"});
    EXPECT_THAT(call("dropbox_download_file"), FailsWith("Failed to create temp dir: Permission denied (os error 13)"));
    EXPECT_TRUE(std::filesystem::is_empty("theirs"));
}

TEST_F(Dropbox, TellsAMissingMarkerFromABrokenOne) {
    const auto marker_of = [&](const char* path) { return call("dropbox_read_path_marker", {{"tempFilePath", path}}); };
    EXPECT_THAT(marker_of("vault/a.md"), IsOkWith("null"));
    // The marker is looked up in the folder of the given file. A byte that is not UTF-8 makes it
    // an error, whereas a missing marker is an ordinary null.
    put_file("vault/.kvaro-dbx-path", "\xff");
    EXPECT_THAT(marker_of("vault/a.md"), FailsWith(StartsWith("Failed to read Dropbox path marker: ")));
    for (const auto* path : {"", "/"})
        EXPECT_THAT(marker_of(path), FailsWith("Invalid temp path"));
}

}  // namespace
}  // namespace kvaro::testing
