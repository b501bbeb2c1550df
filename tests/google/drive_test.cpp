/*
 * Exercises the Drive commands through the app, with a fake server as the remote side and a
 * sandbox as the local disk. Calls start from a shared set of default arguments, of which a test
 * overrides the few it cares about. Server answers have to be set before the call, and queued ones
 * are used up in order, one per request. Replies, recorded requests and mirrored files are then
 * compared exactly. Several tests are tables, so a new case usually means a new row.
 */
#include <filesystem>

#include "base/text.h"
#include "google/google_drive.h"
#include "platform/files.h"
#include "support/fake_server.h"
#include "support/matchers.h"
#include "support/sandbox.h"
#include "support/test_app.h"

namespace kvaro::testing {
namespace {

using namespace std::string_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using Response = FakeServer::Response;

const std::string native = "application/vnd.google-apps.";
// Mixes what JSON must escape (quotes, backslash, line break, control character) with a slash and
// an emoji that may stay as they are. awkward_json is the exact text expected for it.
const std::string awkward_name = "\"a\"/\\ 📝\n\x01";
const std::string awkward_json = R"("\"a\"/\\ 📝\n\u0001")";
// The extension "md" is there to be ignored: replies to create commands must show the name "n",
// not "n.md".
const Response created{.body = R"({"id":"N","name":"n","mimeType":"t","fileExtension":"md"})"};

Reply call_at(const std::string& base, const std::string& command, Json::Object arguments = {}) {
    TestApp app({.google_api_base = base});
    add_drive_commands(app.commands);
    // These defaults serve different commands at once and don't replace what the caller passed.
    // Files go to parent F and new folders to P, so a mix-up shows. "AP8K" decodes to the bytes 00
    // FF 0A, which are not valid text.
    arguments.insert({{"accessToken", "token"},
                      {"rootFolderId", "R"},
                      {"folderId", "F"},
                      {"parentId", "P"},
                      {"fileId", "a?#%"},
                      {"fileName", "todo.md"},
                      {"name", awkward_name},
                      {"newName", awkward_name},
                      {"content", "é\r\n"},
                      {"contentBase64", "AP8K"},
                      {"mimeType", "image/png"}});
    return app.call("google_drive_" + command, std::move(arguments));
}

class Drive : public ::testing::Test {
protected:
    Reply call(const std::string& command, Json::Object arguments = {}) const {
        return call_at(server.url(), command, std::move(arguments));
    }

    // DELETE is not needed, since delete_file sends a PATCH that marks the file as trashed.
    void answer(const Response& response) {
        for (const auto* method : {"GET", "POST", "PATCH"})
            server.on(method, "*", response);
    }

    // A download makes two GET requests, so the type is queued first and the content second. The
    // reply is a JSON string holding the local path; a failed call is returned unchanged.
    Result<std::string> download(const std::string& type, Response content, Json::Object arguments = {}) {
        server.on_each("GET", "*", {FakeServer::json(Json::Object{{"mimeType", type}}), std::move(content)});
        return json::parse<std::string>(TRY(call("download_file", std::move(arguments))));
    }

    // Also checks the token of each request on the way, so a test that compares targets covers
    // authorization too.
    std::vector<std::string> targets() const {
        std::vector<std::string> targets;
        for (const auto& request : server.requests()) {
            EXPECT_EQ(request.header("Authorization"), "Bearer token");
            targets.push_back(request.target);
        }
        return targets;
    }

    // The local folder uses the file id unescaped, while the request paths carry it as a%3F%23%25.
    static std::string mirrored(const std::string& name) { return sandbox_path("tmp/kvaro-gdrive/R/a?#%/" + name); }

    FakeServer server;
};

TEST_F(Drive, ListsSharedDrivesUntilThePageTokenIsEmpty) {
    // Page two has no drives but does have a token, so listing must go on. The empty token on page
    // three ends it; a fourth request would meet the 500 and fail the call.
    server.on_each("GET", "*",
                   {{.body = R"({"drives":[{"id":"b","name":"B"}],"nextPageToken":"p/2"})"},
                    {.body = R"({"nextPageToken":"p3"})"},
                    {.body = R"({"drives":[{"id":"a","name":"A"}],"nextPageToken":""})"},
                    {.status = 500}});
    EXPECT_THAT(call("list_drives"), IsOkWith(R"([{"id":"b","name":"B"},{"id":"a","name":"A"}])"));
    const auto first = "/drive/v3/drives?fields=drives%28id%2Cname%29%2CnextPageToken&pageSize=100"s;
    EXPECT_THAT(targets(), ElementsAre(first, first + "&pageToken=p%2F2", first + "&pageToken=p3"));
}

TEST_F(Drive, ListsAFolderWholeOrNotAtAll) {
    // The extension "x" must not be added to a folder's name, so it stays "D".
    const Response first{.body = R"({"files":[{"id":"d","name":"D","mimeType":"application/vnd.google-apps.folder",
                                               "fileExtension":"x"}],"nextPageToken":"p2"})"};
    server.on_each(
        "GET", "*",
        {first, {.body = R"({"files":[{"id":"a","name":"A","mimeType":"t"}]})"}, first, {.status = 500, .body = "no"}});
    // A folder gets an empty list of children and a file gets null, which tells an unread folder
    // from something that can't have any.
    EXPECT_THAT(call("list_files"),
                IsOkWith(R"([{"id":"d","name":"D","mime_type":"application/vnd.google-apps.folder","is_folder":true,)"
                         R"("children":[]},{"id":"a","name":"A","mime_type":"t","is_folder":false,"children":null}])"));
    // The second call fails on its second page. The entry from the first page is thrown away, so
    // the caller can't take a partial list for a whole one.
    EXPECT_THAT(call("list_files", {{"sharedDriveId", "S"}}), FailsWith("Drive API error (500): no"));

    const auto own =
        "/drive/v3/files?q=%27F%27+in+parents+and+trashed%3Dfalse"
        "&fields=files%28id%2Cname%2CmimeType%2CfileExtension%29%2CnextPageToken"
        "&pageSize=1000&orderBy=folder%2Cname"s;
    const auto shared = own + "&supportsAllDrives=true&includeItemsFromAllDrives=true&corpora=drive&driveId=S";
    EXPECT_THAT(targets(), ElementsAre(own, own + "&pageToken=p2", shared, shared + "&pageToken=p2"));
}

TEST_F(Drive, AFolderIdCannotWidenTheSearch) {
    answer({.body = "{}"});
    EXPECT_THAT(call("list_files", {{"folderId", R"(a\' or 'b)"}}), IsOkWith("[]"));
    // Each backslash and each quote gets a backslash in front, so \' becomes \\\' and the id can't
    // close the quoted string and add its own condition.
    EXPECT_EQ(server.requests().at(0).query("q"), R"('a\\\' or \'b' in parents and trashed=false)");
}

TEST_F(Drive, NamesAFileByItsTypeUnlessItHasADot) {
    // Columns are name, type, reported extension, shown name and added extension. For a native
    // document the type wins over the reported "md". "Budget 2.0" has a dot and stays as it is. An
    // ordinary file does get its reported extension, but added_extension stays null, as it is kept
    // for native types.
    const std::tuple<std::string, std::string, Json, std::string, Json> cases[] = {
        {"Notes", native + "document", "md", "Notes.docx", "docx"},
        {"Form", native + "form", nullptr, "Form.gform", "gform"},
        {"Budget 2.0", native + "spreadsheet", nullptr, "Budget 2.0", nullptr},
        {"Link", native + "shortcut", nullptr, "Link", nullptr},
        {awkward_name, "text/plain", "md", awkward_name + ".md", nullptr},
    };
    for (const auto& [name, type, extension, shown, added] : cases) {
        const Json file = Json::Object{{"id", "i"}, {"name", name}, {"mimeType", type}, {"fileExtension", extension}};
        answer(FakeServer::json(Json::Object{{"files", Json::Array{file}}}));
        const auto entry = MUST(json::parse<Json::Array>(MUST(call("list_files")))).at(0);
        EXPECT_EQ(entry["name"], shown);
        EXPECT_EQ(entry["added_extension"], added) << name;
    }
}

TEST_F(Drive, DownloadsOrExportsIntoTheMirror) {
    const auto office = "/export?mimeType=application%2Fvnd.openxmlformats-officedocument."s;
    // For office exports only the part after the last slash or backslash counts, so
    // ../a\Q3.final.docx is saved as Q3.final.docx. If that part is empty or "..", a default such
    // as sheet.xlsx is used. The first row shows that quotes and control characters survive in a
    // local name.
    const std::tuple<std::string, std::string, std::string, std::string> cases[] = {
        {"text/markdown", "\"it's\" 📝\n\x01.md", "?alt=media", "\"it's\" 📝\n\x01.md"},
        {native + "document", "Notes", office + "wordprocessingml.document", "Notes.docx"},
        {native + "document", "../a\\Q3.final.docx", office + "wordprocessingml.document", "Q3.final.docx"},
        {native + "spreadsheet", "", office + "spreadsheetml.sheet", "sheet.xlsx"},
        {native + "presentation", "a/..", office + "presentationml.presentation", "presentation.pptx"},
        {native + "script", "Code.gs", "/export?mimeType=text%2Fplain", "Code.gs"},
    };
    const auto file = "/drive/v3/files/a%3F%23%25"s;
    std::vector<std::string> expected;
    for (const auto& [type, name, request, local_name] : cases) {
        // The s suffix keeps the zero byte in the content; a plain literal would end there.
        EXPECT_THAT(download(type, {.body = "\0\xff"s}, {{"fileName", name}}), IsOkWith(mirrored(local_name)));
        EXPECT_EQ(file_content(mirrored(local_name)), "\0\xff"s);
        expected.push_back(file + "?fields=mimeType&supportsAllDrives=true");
        expected.push_back(file + request + "&supportsAllDrives=true");
    }
    EXPECT_EQ(targets(), expected);
}

TEST_F(Drive, RewritesTheCopyOnlyWhenItDiffers) {
    const auto path = MUST(download("t", {.body = "one"}));
    const auto identity = MUST(platform::file_info(path)).identity;
    MUST(download("t", {.body = "one"}));
    // The same identity shows that the file was left in place and not replaced by an equal copy.
    EXPECT_EQ(MUST(platform::file_info(path)).identity, identity);
    MUST(download("t", {.body = "two"}));
    EXPECT_EQ(file_content(path), "two");
}

TEST_F(Drive, AFailedDownloadLeavesTheEarlierCopy) {
    const auto path = MUST(download("t", {.body = "earlier"}));
    const Response refused{.status = 404, .body = "{}"};
    const Response cut{.body = "half", .ending = FakeServer::Ending::CutShort};

    // An ordinary type is downloaded and a native one exported, and each path words a broken
    // transfer in its own way.
    EXPECT_THAT(download("t", cut), FailsWith(StartsWith("Failed to read file content: ")));
    EXPECT_THAT(download(native + "form", cut), FailsWith(StartsWith("Failed to read exported content: ")));
    EXPECT_THAT(download(native + "form", refused), FailsWith("Export failed (404): {}"));
    // From here the metadata request is refused as well; in the calls above it succeeded and only
    // the content failed.
    answer(refused);
    EXPECT_THAT(call("download_file"), FailsWith("Download failed (404): {}"));
    EXPECT_EQ(file_content(path), "earlier");
}

TEST_F(Drive, ADownloadCannotLeaveItsFolder) {
    const auto refused = FailsWith(StartsWith("Invalid file or folder name: "));
    // The last name needs the s suffix, or it would end at the zero byte and become a plain "a".
    const std::string names[] = {"", ".", "..", "../a", "/a", "a\\b", "a\0b"s};
    // Both ids become folder names, so they are checked before anything is sent, as the empty
    // request list below proves.
    for (const auto& name : names) {
        EXPECT_THAT(call("download_file", {{"fileId", name}}), refused);
        EXPECT_THAT(call("download_file", {{"rootFolderId", name}}), refused);
    }
    EXPECT_THAT(server.requests(), IsEmpty());
    // The type is an ordinary one, so a bad file name is refused outright and not cut down to its
    // last part as in an office export.
    for (const auto& name : names)
        EXPECT_THAT(download("t", {}, {{"fileName", name}}), refused);
    EXPECT_TRUE(std::filesystem::is_empty(sandbox_path("tmp")));

    // The mirror's top folder is now a link to another directory. The download must fail and write
    // nothing through it.
    std::filesystem::create_directory(sandbox_path("theirs"));
    std::filesystem::create_symlink(sandbox_path("theirs"), sandbox_path("tmp/kvaro-gdrive"));
    EXPECT_THAT(download("t", {}), FailsWith("Failed to create temp dir: Permission denied (os error 13)"));
    EXPECT_TRUE(std::filesystem::is_empty(sandbox_path("theirs")));
}

// Builds the expected body by hand. The empty items give the blank line that separates part
// headers from content. Joining puts line ends only between items, so none follows the closing
// boundary.
std::string multipart(const std::string& boundary, const std::string& type, const std::string& content) {
    return join<std::vector<std::string>>({"--" + boundary, "Content-Type: application/json; charset=UTF-8", "",
                                           R"({"name":)" + awkward_json + R"(,"parents":["F"]})", "--" + boundary,
                                           "Content-Type: " + type, "", content, "--" + boundary + "--"},
                                          "\r\n");
}

TEST_F(Drive, SendsEachChangeAsOneExactRequest) {
    const auto post = "POST /upload/drive/v3/files?uploadType=multipart&fields=id,name,mimeType&supportsAllDrives=true";
    const auto replace = "PATCH /upload/drive/v3/files/a%3F%23%25?uploadType=media&supportsAllDrives=true";
    const auto change = "PATCH /drive/v3/files/a%3F%23%25?supportsAllDrives=true";
    const auto text = "text/plain; charset=utf-8";
    const auto file = R"({"id":"N","name":"n","mime_type":"t","is_folder":false,"children":null})";
    // Columns are command, request line, content type, body and reply. Commands that change an
    // existing file reply null; those that create one return its entry.
    const std::array<std::string, 5> cases[] = {
        {"create_file", post, "multipart/related; boundary=kvaro_boundary_3141592653",
         multipart("kvaro_boundary_3141592653", text, "é\r\n"), file},
        {"upload_binary_file", post, "multipart/related; boundary=kvaro_binary_boundary_271828",
         multipart("kvaro_binary_boundary_271828", "image/png", "\0\xff\n"s), file},
        {"upload_file", replace, text, "é\r\n", "null"},
        {"patch_binary_file", replace, "image/png", "\0\xff\n"s, "null"},
        {"create_folder", "POST /drive/v3/files?fields=id,name,mimeType&supportsAllDrives=true", "application/json",
         R"({"mimeType":"application/vnd.google-apps.folder","name":)" + awkward_json + R"(,"parents":["P"]})",
         R"({"id":"N","name":"n","mime_type":"t","is_folder":true,"children":[]})"},
        {"rename_file", change, "application/json", R"({"name":)" + awkward_json + "}", "null"},
        {"delete_file", change, "application/json", R"({"trashed":true})", "null"},
    };
    answer(created);
    for (const auto& [command, line, type, body, reply] : cases) {
        ASSERT_THAT(call(command), IsOkWith(reply)) << command;
        const auto request = server.requests().back();
        EXPECT_EQ(request.method + ' ' + request.target, line);
        EXPECT_EQ(request.header("Content-Type"), type);
        EXPECT_EQ(request.body, body);
    }
    // As many requests as rows: no command looks something up first or sends its change twice.
    EXPECT_EQ(targets().size(), std::size(cases));
}

TEST_F(Drive, ContentThatHoldsTheBoundaryGetsALongerOne) {
    // The content holds the usual closing boundary on a line of its own, which would end the part
    // early for the receiver.
    const auto content = "a\r\n--kvaro_boundary_3141592653--\r\nb"s;
    answer(created);
    MUST(call("create_file", {{"content", content}}));
    const auto request = server.requests().at(0);
    // The boundary is read back from the header, so the test doesn't depend on how the new one is
    // chosen, only on its absence from the content and its use in the body.
    const auto boundary = replace_all(request.header("Content-Type").value(), "multipart/related; boundary=", "");
    EXPECT_FALSE(content.contains(boundary));
    EXPECT_EQ(request.body, multipart(boundary, "text/plain; charset=utf-8", content));
}

TEST_F(Drive, RefusesABadChangeUnsent) {
    // "QQ" lacks its padding. In "Q-==" the bad symbol is "-", code 45, at offset 1 counted from
    // zero. A line break in the type would start a new header line, in the multipart body as well
    // as in the request itself.
    const std::array<std::string, 4> cases[] = {
        {"upload_binary_file", "contentBase64", "QQ", "Failed to decode base64: Invalid padding"},
        {"patch_binary_file", "contentBase64", "Q-==", "Failed to decode base64: Invalid symbol 45, offset 1."},
        {"upload_binary_file", "mimeType", "a\nb", "Failed to upload binary file: builder error"},
        {"upload_binary_file", "mimeType", "a\rb", "Failed to upload binary file: builder error"},
        {"patch_binary_file", "mimeType", "a\r\nb", "Failed to patch binary file: builder error"},
        {"upload_file", "fileId", "", "Failed to upload file: invalid id"},
        {"delete_file", "fileId", "..", "Failed to trash file: invalid id"},
    };
    for (const auto& [command, key, value, text] : cases)
        EXPECT_THAT(call(command, {{key, value}}), FailsWith(StartsWith(text)));
    EXPECT_THAT(server.requests(), IsEmpty());
}

TEST_F(Drive, EachCommandWordsItsOwnFailures) {
    // Columns are the command and its texts for a request that couldn't be sent, a refusal and an
    // unreadable reply. Rows with three texts or fewer leave the last string empty.
    const std::array<std::string, 4> cases[] = {
        {"list_drives", "Drive API request failed", "Drive API error", "Failed to parse drives list response"},
        {"list_files", "Drive API request failed", "Drive API error", "Failed to parse Drive list response"},
        {"download_file", "Failed to get file metadata", "Download failed", "Failed to parse file metadata"},
        {"create_file", "Failed to create file", "File creation failed", "Failed to parse created file"},
        {"upload_binary_file", "Failed to upload binary file", "Binary upload failed",
         "Failed to parse upload response"},
        {"create_folder", "Failed to create folder", "Folder creation failed", "Failed to parse created folder"},
        {"upload_file", "Failed to upload file", "Upload failed"},
        {"patch_binary_file", "Failed to patch binary file", "Binary patch failed"},
        {"rename_file", "Failed to rename file", "Rename failed"},
        {"delete_file", "Failed to trash file", "Delete failed"},
    };
    for (const auto& [command, unsent, refused, unreadable] : cases) {
        EXPECT_THAT(call_at(server.refusing_url(), command), FailsWith(StartsWith(unsent + ": error sending request")));
        answer({.status = 401, .body = R"({"error":1})"});
        EXPECT_THAT(call(command), FailsWith(refused + R"( (401): {"error":1})"));
        // The status is a success here, so only commands that read the reply can fail; for the
        // others the call has to succeed despite the HTML.
        answer({.body = "<html>"});
        if (unreadable.empty())
            EXPECT_THAT(call(command), IsOk()) << command;
        else
            EXPECT_THAT(call(command), FailsWith(StartsWith(unreadable + ": error decoding response body")));
    }
}

}  // namespace
}  // namespace kvaro::testing
