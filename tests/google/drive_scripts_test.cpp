/*
 * Runs the generated Drive scripts as real processes against a fake server and checks their
 * output, their requests and the files they leave. The fixture's constructor calls the setup
 * command, which writes the scripts and the token file into a folder named after the root id;
 * tests then run scripts from there. Calling setup again changes the token or drive for later
 * runs. Answers queued on the server are used up in order, so the order of script runs in a test
 * matters.
 */
#include "google/drive_scripts.h"

#include <filesystem>

#include "platform/files.h"
#include "support/fake_server.h"
#include "support/sandbox.h"
#include "support/script_run.h"
#include "support/test_app.h"

namespace kvaro {
namespace {

using namespace kvaro::testing;
using namespace ::testing;
using Words = std::vector<std::string>;

// Holds a quote, a command substitution and an ampersand. If a shell ever evaluated it, a file
// named pwned would appear, which the listing test looks for.
const std::string root_id = "it's $(touch pwned)&";
const std::string office = "application/vnd.openxmlformats-officedocument.";

class DriveScripts : public Test {
protected:
    DriveScripts() {
        add_drive_script_commands(kvaro.commands);
        MUST(set_up("secret-token"));
    }

    // A null drive id means no shared drive: the listing requests then carry no corpora or
    // driveId.
    Reply set_up(const std::string& token, const Json& drive_id = nullptr, const std::string& root = root_id) {
        return kvaro.call("setup_gdrive_scripts",
                          {{"rootFolderId", root}, {"accessToken", token}, {"driveId", drive_id}});
    }

    ScriptOutcome run(const Words& words) const { return run_script(folder, words); }

    // Lists requests in order of arrival, so tests can check their sequence as well as their
    // number.
    Words request_lines() const {
        Words lines;
        for (const auto& request : server.requests())
            lines.push_back(request.method + " " + request.target);
        return lines;
    }

    FakeServer server;
    // Must stay below server, since members are initialised in order of declaration and this one
    // calls server.url().
    TestApp kvaro{{.google_api_base = server.url()}};
    const std::string folder = sandbox_path("tmp/kvaro-gdrive/" + root_id);
};

TEST_F(DriveScripts, AreWrittenPrivatelyAndNeverThroughALink) {
    const std::string token_file = folder + "/.gdrive-token";
    MUST(set_up("newer"));
    EXPECT_EQ(file_content(token_file), "newer");
    // Only the owner may read or write the token; the scripts are also executable, again for the
    // owner alone.
    EXPECT_EQ(file_mode(token_file), 0600);
    EXPECT_EQ(file_mode(folder + "/gdrive-ls"), 0700);
    EXPECT_THAT(set_up("t", nullptr, "../x"), FailsWith(StartsWith("Failed to create gdrive dir: Invalid")));

    // The token file is swapped for a link to an empty file. Setup must fail and leave the link's
    // target empty, or the token would land outside the folder.
    std::filesystem::remove(token_file);
    std::filesystem::create_symlink(put_file("elsewhere"), token_file);
    EXPECT_THAT(set_up("t"), FailsWith(StartsWith("Failed to write token file: ")));
    EXPECT_EQ(file_content("elsewhere"), "");

    // Now a parent directory is the link, and it leads to a real, complete folder, so only a check
    // for links can refuse it.
    std::filesystem::rename("tmp/kvaro-gdrive", "planted");
    std::filesystem::create_symlink(sandbox_path("planted"), "tmp/kvaro-gdrive");
    EXPECT_THAT(set_up("t"), FailsWith("Failed to create gdrive dir: Permission denied (os error 13)"));
}

TEST_F(DriveScripts, RefuseBadCallsBeforeAnyRequest) {
    // With an empty token, the messages also show the order of checks: bad arguments are reported
    // first, and a missing token only once they are in order.
    MUST(set_up(""));
    put_file("a.md");
    const std::pair<Words, std::string> cases[] = {
        {{"gdrive-get", "id"}, "Usage: ./gdrive-get <fileId> <fileName>"},
        {{"gdrive-get", "..", "a.md"}, "Error: invalid file id or name"},
        {{"gdrive-get", "id", "../gdrive-ls"}, "Error: invalid file id or name"},
        {{"gdrive-get", "id", "a\\b"}, "Error: invalid file id or name"},
        {{"gdrive-put", "", "a.md"}, "Usage: ./gdrive-put <fileId> <localFilePath>"},
        {{"gdrive-put", "id", "home"}, "Error: local file not found: home"},
        {{"gdrive-new", "a.md"},
         "Usage: ./gdrive-new <parentFolderId> <fileName> <localFilePath>\n"
         "       ./gdrive-new <fileName> <localFilePath>  (uses default root folder)"},
        {{"gdrive-new", "a.md", "a.md"}, "Error: gdrive token not found"},
        {{"gdrive-ls"}, "Error: gdrive token not found"},
    };
    for (const auto& [words, message] : cases)
        EXPECT_EQ(run(words), dies_with(message));
    EXPECT_THAT(server.requests(), IsEmpty());
}

TEST_F(DriveScripts, ListEveryPageOrFail) {
    // Stands in for curl on the path: it notes its arguments in a file, then hands over to the
    // real program.
    install_program("curl", R"(echo "$@" >>curl-arguments; exec /usr/bin/curl "$@")");
    // A Python process that imported this file instead of the standard json module would exit with
    // status 9 and spoil the listing.
    put_file("json.py", "raise SystemExit(9)");
    const FakeServer::Response first{
        .body = R"({"files":[{"id":"1","mimeType":"text/plain","name":"é 😀"}],"nextPageToken":"a+b&c"})"};
    // Each run takes two answers: the first gets both pages, the second gets page one and then a
    // 500.
    server.on_each("GET", "/drive/v3/files", {first, {.body = R"({"files":[{"id":"2"}]})"}, first, {.status = 500}});

    EXPECT_EQ(run({"gdrive-ls"}), prints("1 \t text/plain \t é 😀\n2 \t  \t \n"));
    MUST(set_up("newer", "d&1"));
    // Page one is printed before page two is requested, so output alone doesn't mean success; the
    // exit status of 1 does.
    EXPECT_EQ(run({"gdrive-ls", "sub"}),
              ScriptOutcome(1, "1 \t text/plain \t é 😀\n", "Error: listing failed (HTTP 500)\n"));

    const std::string rest =
        "%27+in+parents+and+trashed%3Dfalse&fields=nextPageToken%2Cfiles(id%2Cname%2CmimeType)"
        "&pageSize=1000&supportsAllDrives=true&includeItemsFromAllDrives=true";
    // The quote in the id is escaped for the search language before the URL encoding: it's becomes
    // it\'s, then it%5C%27s.
    const std::string root = "GET /drive/v3/files?q=%27it%5C%27s%20%24%28touch%20pwned%29%26" + rest;
    const std::string sub = "GET /drive/v3/files?q=%27sub" + rest + "&corpora=drive&driveId=d%261";
    const std::string page = "&pageToken=a%2Bb%26c";
    ASSERT_THAT(request_lines(), ElementsAre(root, root + page, sub, sub + page));
    EXPECT_EQ(server.requests().front().header("Authorization"), "Bearer secret-token");
    EXPECT_EQ(server.requests().back().header("Authorization"), "Bearer newer");
    // Command-line arguments can be seen in a process listing, so the token must reach curl by
    // another way.
    EXPECT_THAT(file_content("curl-arguments"), Not(HasSubstr("secret-token")));
    EXPECT_FALSE(platform::exists("pwned"));
}

TEST_F(DriveScripts, ReplaceACopyOnlyWithAWholeDownload) {
    const std::string copy = folder + "/a?b/note.md";
    // The first run uses one answer. The second gets a broken transfer, then the metadata, and its
    // export request finds no route, hence the 404.
    server.on_each("GET", "/drive/v3/files/a%3Fb",
                   {{.body = "whole"},
                    {.body = "ha", .ending = FakeServer::Ending::CutShort},
                    {.body = R"({"mimeType":"text/markdown"})"}});

    EXPECT_EQ(run({"gdrive-get", "a?b", "note.md"}), prints(copy + "\n"));
    // The status is 200 although the download failed, because the headers arrived before the body
    // broke off.
    EXPECT_EQ(run({"gdrive-get", "a?b", "note.md"}),
              dies_with("Error: download failed (HTTP 200 / export 404, mimeType=text/markdown)"));
    EXPECT_EQ(file_content(copy), "whole");
    // The mirror is the only entry, so the broken download left no temporary file beside it.
    EXPECT_THAT(MUST(platform::list_directory("tmp")), SizeIs(1));
    const std::string file = "GET /drive/v3/files/a%3Fb";
    const std::string media = file + "?alt=media&supportsAllDrives=true";
    EXPECT_THAT(request_lines(), ElementsAre(media, media, file + "?fields=mimeType&supportsAllDrives=true",
                                             file + "/export?mimeType=text%2Fplain&supportsAllDrives=true"));
}

TEST_F(DriveScripts, ExportGooglesOwnDocuments) {
    // Only the last extension is replaced: Plan.v2.x becomes Plan.v2.docx. A kind without an
    // office format keeps its name and is exported as plain text.
    const std::array<std::string, 3> cases[] = {
        {"document", "Plan.v2.docx", office + "wordprocessingml.document"},
        {"spreadsheet", "Plan.v2.xlsx", office + "spreadsheetml.sheet"},
        {"presentation", "Plan.v2.pptx", office + "presentationml.presentation"},
        {"script", "Plan.v2.x", "text/plain"},
    };
    // Sends the requested type back as the content, so the saved file shows which format the
    // script asked for.
    server.on("GET", "/drive/v3/files/id/export", [](const FakeServer::Request& request) {
        return FakeServer::Response{.body = request.query("mimeType").value_or("")};
    });
    for (const auto& [kind, name, type] : cases) {
        const Json metadata = Json::Object{{"mimeType", "application/vnd.google-apps." + kind}};
        // The plain download is refused first; the script then reads the type from the metadata
        // and exports.
        server.on_each("GET", "/drive/v3/files/id", {{.status = 403}, FakeServer::json(metadata)});
        EXPECT_EQ(run({"gdrive-get", "id", "Plan.v2.x"}), prints(folder + "/id/" + name + "\n"));
        EXPECT_EQ(file_content(folder + "/id/" + name), type);
    }
}

TEST_F(DriveScripts, UploadBytesUnchangedWithTheTypeOfTheirExtension) {
    // The length is given because the text holds a zero byte, at which the constructor would
    // otherwise stop.
    const std::string bytes("a\r\n\0\xff\n", 6);
    // The last extension decides, so a.md.docx is a Word document. The name "-" often means
    // standard input to programs, but here the file of that name must be sent.
    const std::pair<std::string, std::string> cases[] = {
        {"a b.md", "text/plain"},
        {"a.md.docx", office + "wordprocessingml.document"},
        {"a.PNG", "application/octet-stream"},
        {"-", "application/octet-stream"},
    };
    server.on("PATCH", "/upload/drive/v3/files/id", FakeServer::Response{});
    for (const auto& [name, type] : cases) {
        put_file(name, bytes);
        ASSERT_EQ(run({"gdrive-put", "id", name}), prints("Uploaded " + name + " → Drive file id\n"));
        EXPECT_EQ(server.requests().back().header("Content-Type"), type);
        EXPECT_EQ(server.requests().back().body, bytes);
    }
    EXPECT_EQ(run({"gdrive-put", "gone", "-"}), dies_with("Error: upload failed (HTTP 404)"));
}

TEST_F(DriveScripts, CreateAFileOrLeaveNoEmptyOne) {
    put_file("a.md", "text");
    server.on_each("POST", "/drive/v3/files",
                   {{.body = R"({"id":"n1"})"}, {.body = R"({"id":"n2"})"}, {.status = 403, .body = "hidden"}});
    // The first upload succeeds with a default response; the second fails after its file n2 was
    // already created.
    server.on_each("PATCH", "/upload/drive/v3/files/*", {{}, {.status = 507}});

    EXPECT_EQ(run({"gdrive-new", R"(a "b")", "a.md"}), prints("n1\n"));
    // The script removes n2 again, yet still reports the upload error and not the outcome of that
    // removal.
    EXPECT_EQ(run({"gdrive-new", "sub", "b", "a.md"}), dies_with("Error: content upload failed (HTTP 507)"));
    // The server's text "hidden" must not show up in the message. No file came into being, so
    // neither an upload nor a delete follows.
    EXPECT_EQ(run({"gdrive-new", "", "c", "a.md"}), dies_with("Error: file creation failed. Response: "));

    const std::string create = "POST /drive/v3/files?supportsAllDrives=true&fields=id";
    ASSERT_THAT(request_lines(),
                ElementsAre(create, "PATCH /upload/drive/v3/files/n1?uploadType=media&supportsAllDrives=true", create,
                            HasSubstr("/n2?"), "DELETE /drive/v3/files/n2?supportsAllDrives=true", create));
    const auto requests = server.requests();
    // Without a parent argument the root folder is used. Quotes in the file name are escaped to
    // keep the JSON valid.
    EXPECT_EQ(requests[0].body, R"({"name": "a \"b\"", "parents": [")" + root_id + R"("]})");
    EXPECT_EQ(requests[1].body, "text");
    EXPECT_EQ(requests[2].body, R"({"name": "b", "parents": ["sub"]})");
}

}  // namespace
}  // namespace kvaro
