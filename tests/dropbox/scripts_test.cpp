/*
 * Lets the app write its Dropbox shell scripts for a workspace, runs them and checks the requests
 * that reach a fake server, the output and the exit code. A workspace has to be set up through
 * open_vault first, which gives the folder that run_script needs. The token and the vault root are
 * kept in files in that folder, beside the scripts.
 */
#include "base/utils.h"
#include "dropbox/dropbox_scripts.h"
#include "support/fake_server.h"
#include "support/sandbox.h"
#include "support/script_run.h"
#include "support/test_app.h"

namespace kvaro {
namespace {

using namespace kvaro::testing;
using namespace ::testing;
using Words = std::vector<std::string>;

class DropboxScripts : public Test {
protected:
    DropboxScripts() {
        add_dropbox_script_commands(kvaro.commands);
        server.on("POST", "*", FakeServer::Response{.body = "{}"});
        // The CRLF ending shows whether a script alters line ends on the way; the same bytes are
        // expected in the request body.
        put_file("a.md", "text\r\n");
    }

    Reply set_up(const std::string& workspace, const std::string& token) {
        return kvaro.call("setup_dropbox_scripts_for_workspace", {{"workspace", workspace}, {"accessToken", token}});
    }

    /// Gives the folder of the scripts.
    std::string open_vault(const std::string& root, const std::string& token = "token") {
        MUST(set_up("dropbox:" + percent_encode(root), token));
        return sandbox_path("tmp/kvaro-dropbox/" + sha256_hex(root));
    }

    FakeServer server;
    // The quote and the dollar sign would end a quoted string or start a variable if the address
    // were put into a script unescaped.
    TestApp kvaro{{.dropbox_api_base = server.url("/api"), .dropbox_content_base = server.url("/it's$content")}};
};

TEST_F(DropboxScripts, AreWrittenPrivatelyForADropboxWorkspaceOnly) {
    EXPECT_THAT(set_up("Dropbox:/Notes", "t"), FailsWith("workspace must be a dropbox:… vault URI"));
    // A plain file in the place of the mirror folder makes its creation fail. It has to go again
    // before open_vault below.
    put_file("tmp/kvaro-dropbox");
    EXPECT_THAT(set_up("dropbox:", "t"), FailsWith("dropbox scripts: mkdir: Permission denied (os error 13)"));
    std::remove("tmp/kvaro-dropbox");

    const std::string folder = open_vault("/Notes Work");
    EXPECT_EQ(file_content(folder + "/.dropbox-vault-root"), "/Notes Work");
    EXPECT_EQ(file_mode(folder + "/.dropbox-token"), 0600);
    EXPECT_EQ(file_mode(folder + "/dropbox-put"), 0700);
}

TEST_F(DropboxScripts, UploadToThePathThatWasMeant) {
    // Columns are the vault root, the script, the path and the start of the JSON argument. The
    // scripts with vault in their name put the root before a relative path but leave one with a
    // leading slash as it is: under /Notes, a/b.md becomes /Notes/a/b.md and /Other/b.md stays.
    // The line break at the end of the first path must survive, although the shell's $(...) drops
    // trailing ones.
    const std::array<std::string, 4> cases[] = {
        {"/Notes", "dropbox-put", "/é \"😀\"\n", R"("/\u00e9 \"\ud83d\ude00\"\n", "mode": "overwrite")"},
        {"/Notes", "dropbox-new", "/b.md", R"("/b.md", "mode": "add")"},
        {"/Notes", "dropbox-new-vault", "a/b.md", R"("/Notes/a/b.md", "mode": "add")"},
        {"/Notes/", "dropbox-put-vault", "a/b.md", R"("/Notes/a/b.md", "mode": "overwrite")"},
        {"", "dropbox-put-vault", "a/b.md", R"("/a/b.md", "mode": "overwrite")"},
        {"/Notes", "dropbox-put-vault", "/Other/b.md", R"("/Other/b.md", "mode": "overwrite")"},
    };
    for (const auto& [root, script, path, argument] : cases) {
        ASSERT_EQ(run_script(open_vault(root), {script, path, "a.md"}), prints("{}"));
        const auto request = server.requests().back();
        EXPECT_EQ(request.target, "/it's$content/2/files/upload");
        EXPECT_EQ(request.header("Authorization"), "Bearer token");
        EXPECT_EQ(request.header("Content-Type"), "application/octet-stream");
        EXPECT_EQ(request.header("Dropbox-API-Arg"),
                  R"({"path": )" + argument + R"(, "autorename": false, "mute": false, "strict_conflict": false})");
        EXPECT_EQ(request.body, "text\r\n");
    }
}

TEST_F(DropboxScripts, CreateAFolderAndPassOnARefusal) {
    const std::string folder = open_vault("/Notes");
    ASSERT_EQ(run_script(folder, {"dropbox-mkdir-vault", "it's"}), prints("{}"));
    const auto request = server.requests().back();
    EXPECT_EQ(request.target, "/api/2/files/create_folder_v2");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.body, R"({"path": "/Notes/it's", "autorename": false})");

    server.on("POST", "*", FakeServer::Response{.status = 409, .body = "conflict"});
    for (const Words& words : {Words{"dropbox-mkdir", "/a"}, Words{"dropbox-new-vault", "a", "a.md"}})
        EXPECT_THAT(run_script(folder, words), FieldsAre(22, "", HasSubstr("409")));
}

TEST_F(DropboxScripts, RefuseBadCallsBeforeAnyRequest) {
    const std::string folder = open_vault("", "");
    // The rows show the order of the checks: usage first, then the local file, then the token. The
    // empty token given above counts as missing, yet the row with home reports the file.
    const std::pair<Words, std::string> cases[] = {
        {{"dropbox-put", "/a"}, "Usage: ./dropbox-put <dropbox_path> <local_file>"},
        {{"dropbox-new", "", "a.md"}, "Usage: ./dropbox-new <dropbox_path> <local_file>"},
        {{"dropbox-mkdir"}, "Usage: ./dropbox-mkdir <dropbox_folder_path>"},
        {{"dropbox-put", "/a", "home"}, "Error: local file not found: home"},
        {{"dropbox-put", "/a", "a.md"}, "Error: missing .dropbox-token"},
        {{"dropbox-mkdir", "/a"}, "Error: missing .dropbox-token"},
    };
    for (const auto& [words, message] : cases)
        EXPECT_EQ(run_script(folder, words), dies_with(message));
    EXPECT_THAT(run_script(folder, {"dropbox-put-vault", "a"}), FieldsAre(1, "", HasSubstr("unbound variable")));
    EXPECT_THAT(server.requests(), IsEmpty());
}

}  // namespace
}  // namespace kvaro
