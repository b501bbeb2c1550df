/*
 * Works in a shared drive through the window, with a fake Drive that keeps a note's text and the
 * documents' names in memory. Uploads and renames change that state and listings and downloads
 * read it back, so the tests can compare what Drive holds with what the editor shows. Between the
 * two lies a mirror folder on disk, which the tests also edit or delete as another program might.
 * The fixture registers its answers before a test body opens a window.
 */
#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>

#include <fmt/format.h>

#include "e2e/google_fixture.h"
#include "e2e/rig/window.h"
#include "e2e/vault_fixture.h"
#include "support/fake_claude.h"
#include "vault/mirror.h"

namespace kvaro::testing {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

const Css editor{".cm-content"};
const Css status{".editor-status"};
const std::string native = "application/vnd.google-apps.";

/// A shared drive that holds native documents and a folder with one note.
class DriveVault : public ::testing::Test {
protected:
    using Request = FakeServer::Request;
    using Response = FakeServer::Response;

    // The handlers run while the test body goes on, so both sides take `mutex_` for the plan's
    // text and the documents' names.
    DriveVault() {
        use_google_account();
        google_.on("GET", "/drive/v3/drives", {.body = R"({"drives": [{"id": "team", "name": "Research"}]})"});
        google_.on("GET", "/drive/v3/files", [this](const Request& request) -> Response {
            // A listing that names another drive, or none, is refused, so files appear only if the
            // request carries the chosen drive's id.
            if (request.query("driveId") != "team")
                return {.status = 404};
            // Drive's query names the parent folder first, so this prefix picks out the listing of
            // the Projects folder; other queries get the top level.
            if (request.query("q")->starts_with("'projects'"))
                return {.body = R"({"files": [{"id": "plan", "name": "plan.md", "mimeType": "text/markdown"}]})"};
            Json::Array files{
                Json::Object{{"id", "projects"}, {"name", "Projects"}, {"mimeType", native + "folder"}},
                Json::Object{{"id", "macro"}, {"name", "Macro"}, {"mimeType", native + "script"}},
            };
            // Built anew for each request, so a rename shows up in the next listing.
            const std::scoped_lock lock(mutex_);
            for (const auto& [id, name] : documents_)
                files.emplace_back(Json::Object{{"id", id}, {"name", name}, {"mimeType", native + "document"}});
            return FakeServer::json(Json::Object{{"files", std::move(files)}});
        });
        for (const std::string id : {"budget", "notes"}) {
            google_.on("PATCH", "/drive/v3/files/" + id, [this, id](const Request& request) -> Response {
                const std::scoped_lock lock(mutex_);
                // A request without a proper name stores a text that no test expects, so the
                // mistake surfaces as a wrong name.
                documents_[id] = request.json()["name"].string_or("(not a name)");
                return {.body = "{}"};
            });
        }
        google_.on("GET", "/drive/v3/files/macro", {.body = R"({"mimeType": "application/vnd.google-apps.script"})"});
        google_.on("GET", "/drive/v3/files/macro/export", {.body = "An export"});
        google_.on("GET", "/drive/v3/files/plan", [this](const Request& request) -> Response {
            // One path serves both kinds of request: with `alt` the note's text, without it the
            // description of the file.
            return {.body = request.query("alt") ? plan() : R"({"mimeType": "text/markdown"})"};
        });
        google_.on("PATCH", "/upload/drive/v3/files/plan", [this](const Request& request) -> Response {
            // A refused upload leaves `plan_` as it was, so Drive keeps the old text.
            if (is_full_)
                return {.status = 403, .body = "The storage quota has been exceeded."};
            const std::scoped_lock lock(mutex_);
            plan_ = request.body;
            return {};
        });
    }

    std::string plan() {
        const std::scoped_lock lock(mutex_);
        return plan_;
    }

    void expect_uploaded(Window& window, std::string_view text) {
        // Compares the whole text, so a partial or earlier upload does not end the wait.
        window.expect_eventually(fmt::format("Uploading '{}'", text), [&] { return plan() == text; });
    }

    // Needs a window in which no drive has been chosen yet, and a plan that still reads "Ship it":
    // seeing that text in the editor is the sign that the note has loaded.
    static void open_plan(Window& window) {
        window.click("Use Google Drive");
        window.expect_text("My Drive");
        window.screenshot("drive-choose");
        window.click("Research");
        window.click("Projects");
        window.click("plan.md");
        window.expect_text("Ship it", editor);
    }

    static std::string in_mirror(const std::string& path) { return MUST(gdrive_mirror_folder("team")) + "/" + path; }

    std::string document(const std::string& id) {
        const std::scoped_lock lock(mutex_);
        return documents_.at(id);
    }

    std::atomic<bool> is_full_ = false;
    std::mutex mutex_;
    std::string plan_ = "Ship it";
    /// By id, as Drive names them: without an extension, which the listing lends to one that has no dot.
    std::map<std::string, std::string> documents_{{"budget", "Budget 2.0"}, {"notes", "Notes"}};
    // Declared last and therefore destroyed first, before the mutex and the texts that its
    // handlers reach through `this`.
    FakeGoogle google_;
};

TEST_F(DriveVault, IsChosenBrowsedEditedAndHandedToTheAgent) {
    FakeClaude claude;
    Window window;
    open_plan(window);
    window.fill(editor, "Ship it on Friday");
    expect_uploaded(window, "Ship it on Friday");
    window.expect_text("Saved", status);
    window.screenshot("drive-note");

    // Drive calls it "Macro"; the extension is lent by the listing. Its text is an export, which
    // cannot be written back, hence read-only.
    window.click("Macro.gs");
    window.expect_text("An export", editor);
    window.expect_text("Read-only", status);

    window.fill(Css{"textarea"}, "What is due?");
    window.press("Enter");
    EXPECT_THAT(claude.arguments(), Contains(HasSubstr("./gdrive-put")));
    // The agent works in the mirror folder, so the token and the drive's id have to lie there as
    // files.
    EXPECT_EQ(file_content(in_mirror(".gdrive-token")), "ada-token");
    EXPECT_EQ(file_content(in_mirror(".gdrive-drive-id")), "team");
}

TEST_F(DriveVault, AFailedUploadIsShownKeptAndTriedAgain) {
    is_full_ = true;
    Window window;
    open_plan(window);
    window.fill(editor, "The only copy");
    window.expect_text("quota has been exceeded");
    window.expect_text("Not uploaded", status);
    window.screenshot("drive-not-uploaded");

    // With the mirror's copy deleted and Drive still holding "Ship it", the edit can come back
    // after the restart only if it was kept somewhere else.
    std::filesystem::remove_all(in_mirror("plan"));
    window.restart();
    window.click("plan.md");
    window.expect_text("The only copy", editor);
    // Lifted before the click, so that this upload is the one to succeed.
    is_full_ = false;
    window.click("Upload now");
    expect_uploaded(window, "The only copy");
    window.expect_no_text("Not uploaded");
}

TEST_F(DriveVault, AnEditOfTheMirrorIsUploadedUnlessThatIsSwitchedOff) {
    Window window;
    open_plan(window);
    // Two writes in quick succession: the later text has to reach both Drive and the editor.
    put_file(in_mirror("plan/plan.md"), "First of a burst");
    put_file(in_mirror("plan/plan.md"), "Last of a burst");
    expect_uploaded(window, "Last of a burst");
    window.expect_text("Last of a burst", editor);

    window.click("Settings");
    window.click("Google");
    window.click("Upload outside edits automatically");
    // Waits until the switch is saved, as an edit made earlier might still be uploaded under the
    // old setting.
    window.expect_eventually("Switching off",
                             [] { return MUST(load_settings(TestApp().app)).force_gdrive_sync == false; });
    window.screenshot("drive-settings");
    window.click("Notes");
    put_file(in_mirror("plan/plan.md"), "A scribble");
    window.expect_text("changed by another program");
    window.click("Discard");
    // The second click confirms the first.
    window.click("Discard");
    window.expect_no_text("Not uploaded");
    window.expect_text("Last of a burst", editor);
    // The scribble has not reached Drive, and the editor is back at the text that Drive holds.
    EXPECT_EQ(plan(), "Last of a burst");
}

TEST_F(DriveVault, ARenamedDocumentKeepsTheNameTypedLessOnlyTheExtensionLent) {
    Window window;
    window.click("Use Google Drive");
    window.click("Research");
    // Each pair is the name as listed and the name typed. "Budget 2.0" has a dot and is listed
    // unchanged, while "Notes" has none and is listed as "Notes.docx". "Minutes 1.5" lacks the
    // lent extension and has to be kept whole, its ".5" included.
    const std::pair<const char*, const char*> renames[] = {{"Budget 2.0", "Budget 3.0"}, {"Notes.docx", "Minutes 1.5"}};
    for (const auto& [shown, typed] : renames) {
        window.right_click(row(shown));
        window.click("Rename…");
        window.fill("Name", typed);
        window.press("Enter");
        // The dialog has to be gone before the next row is clicked, or it would cover the list.
        window.expect_gone(Css{"dialog"});
    }
    window.expect_visible(row("Budget 3.0"));
    window.expect_visible(row("Minutes 1.5"));
    window.screenshot("drive-renamed");
    // Checks the names that Drive received, since the list could show the right name over a wrong
    // one.
    EXPECT_EQ(document("budget"), "Budget 3.0");
    EXPECT_EQ(document("notes"), "Minutes 1.5");
}

}  // namespace
}  // namespace kvaro::testing
