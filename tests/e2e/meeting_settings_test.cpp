/*
 * Takes the meeting settings from an empty start to working transcription, and covers downloads,
 * the script and the export folder. One local server plays the download sites as well as the Drive
 * and Dropbox APIs, and the deployment file written by the fixture points the app at it. The page
 * counts the steps still open and names the next one, so most tests follow that text. Routes,
 * programs and saved settings are put in place before the Window that uses them.
 */
#include "base/utils.h"
#include "e2e/google_fixture.h"
#include "e2e/rig/window.h"
#include "support/zip_file.h"

namespace kvaro::testing {
namespace {

using Response = FakeServer::Response;

constexpr auto ready = "Meetings are ready to be transcribed";

class MeetingSettings : public ::testing::Test {
protected:
    // The checksum is taken from the archive member, which is already initialised here, so only
    // that exact archive can be installed.
    MeetingSettings() {
        const Json deployment = Json::Object{
            {"whisper_model_download_url", server.url("/models/")},
            {"tdrz_model_download_url", server.url("/models/turns")},
            {"whisper_archive_url", server.url("/whisper.zip")},
            {"whisper_archive_sha256", sha256_hex(archive)},
            {"resources_dir", sandbox_path("resources")},
            {"google_api_base", server.url()},
            {"dropbox_api_base", server.url()},
        };
        set_environment("KVARO_DEPLOYMENT", put_file("deployment.json", json::to_text(deployment)));
        // Gives the resources a whisper folder that holds no transcriber yet.
        put_file("resources/whisper/README");
    }

    static void open_section(Window& window) {
        window.click("Settings");
        window.click(Css{".settings-sections > :nth-of-type(2) button"});  // The rail has a "Meetings" too.
    }

    // Reads the settings from storage each time, so the checks see what was saved and not what the
    // page shows.
    static AppSettings stored() { return MUST(load_settings(TestApp().app)); }

    const std::string archive = make_zip({{"bin/whisper-cli", "program"}});
    // Long enough to be accepted as a model, unlike the 5 bytes of "stump" that a test serves
    // first.
    const std::string model = std::string(2000, 'm');
    FakeServer server;
};

TEST_F(MeetingSettings, ANewUserIsLedToReady) {
    // The answers are given in turn: the first download fails its check, and the same button then
    // works on the second try.
    server.on_each("GET", "/whisper.zip", {{.body = "forged"}, {.body = archive}});
    server.on_each("GET", "/models/ggml-small.bin", {{.body = "stump"}, {.body = model}});
    server.on("GET", "/models/turns", {.body = model});
    Window window;
    open_section(window);
    // The four steps are those taken below: the recordings folder, the transcriber, the model
    // folder and the speech model.
    window.expect_text("4 steps left before transcription works Next: Choose a recordings folder.");
    window.screenshot("meeting-settings-new");

    window.fill("Recordings folder", sandbox_path("recordings"));
    window.click("Install transcriber");
    window.expect_text("SHA-256 mismatch");
    window.click("Install transcriber");
    // The program lies under bin/ in the archive but is installed directly in the whisper folder.
    window.expect_text(sandbox_path("resources/whisper/whisper-cli"));

    window.fill("Model folder", sandbox_path("models"));
    window.expect_text(sandbox_path("models/ggml-small.bin"));
    window.click("Download speech model");
    // The server answered with success, so it is the content that is refused, not the request.
    window.expect_text("which cannot be a model");
    window.click("Download speech model");
    window.expect_text(ready);

    // Labelling speakers needs a model of its own, so a page that was ready has a step left again.
    window.click("Label speakers on Meet playback");
    window.expect_text("Next: Download the speaker model.");
    window.click("Download speaker model");
    window.expect_text(ready);
    EXPECT_EQ(file_content("models/ggml-small.en-tdrz.bin"), model);
    window.screenshot("meeting-settings-ready");

    window.select("Model size", "Tiny (75 MB)");
    // Choosing another size turns labelling off, and so the step left is the speech model and not
    // the speaker model.
    window.expect_value("Label speakers on Meet playback", false);
    window.expect_text("Next: Download the speech model.");
    // A model put there by hand counts as well, once the page is told to look again.
    put_file("models/ggml-tiny.bin", model);
    window.click("Check again");
    window.expect_text(ready);
}

TEST_F(MeetingSettings, WithoutAnArchiveNoInstallIsOfferedButHowToGetTheTranscriber) {
    // Overwrites the file that the fixture's environment variable names, which leaves a deployment
    // without an archive to install. It has to happen before the window starts.
    put_file("deployment.json", json::to_text(Json::Object{{"resources_dir", sandbox_path("resources")}}));
    Window window;
    open_section(window);
    window.expect_text("scripts/build-whisper");
    window.expect_gone("Install transcriber");

    // An empty program is enough, because the transcriber only has to be found.
    install_program("whisper-cli", "");
    window.click("Check again");
    window.expect_no_text("scripts/build-whisper");
}

TEST_F(MeetingSettings, ADownloadOutlastsLeavingAndCanBeCancelled) {
    MUST(save_settings(TestApp().app, {.transcript_model_path = sandbox_path("models")}));
    // 3 << 20 is 3,145,728 bytes, or 3 MiB. The server sends them and then stalls, so the progress
    // stays at 3 and the download can end only by being cancelled.
    server.on("GET", "/models/*", {.body = std::string(3 << 20, 'm'), .ending = FakeServer::Ending::Stall});
    Window window({.theme = Theme::Dark});
    open_section(window);
    window.click("Download speech model");
    window.expect_text("Downloading the small model");

    window.click("Notes");
    window.expect_no_text("Downloading");
    window.click("Settings");
    window.expect_text("Downloading the small model 3");
    window.click("Downloading the small model");
    window.screenshot("meeting-settings-downloading");

    window.click("Cancel");
    window.expect_visible("Download speech model");
    // Cancelling is the user's own wish and must not be shown as an error.
    window.expect_gone(Css{"[role=alert]"});
    // One request in all: coming back to the page showed the running download and did not start
    // another.
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(MeetingSettings, TheScriptFillsTheRecordingsFolderAndClearingLeavesNone) {
    // The space and the apostrophe show whether the path reaches the script in one piece.
    const std::string folder = sandbox_path("Ada's meetings");
    MUST(save_settings(TestApp().app, {.meeting_recordings_path = folder}));
    install_program("whisper-cli", "");
    // Drops its first argument and runs the rest as a command, so the script really runs, without
    // a terminal window.
    install_program("x-terminal-emulator", R"(shift; "$@" >/dev/null 2>&1)");
    server.on("GET", "/models/*", {.body = model});
    Window window;
    open_section(window);
    window.click("Run script");
    window.expect_value("Model folder", folder);
    window.expect_text(ready);
    window.expect_gone("Stop waiting");

    // A single space counts as no folder, and both stored paths must then be empty, not just the
    // one saved above.
    window.fill("Recordings folder", " ");
    window.expect_text("Next: Choose a recordings folder.");
    EXPECT_EQ(stored().meeting_storage_path, std::nullopt);
    EXPECT_EQ(stored().meeting_recordings_path, std::nullopt);
}

TEST_F(MeetingSettings, TheExportGoesToAChosenCloudFolder) {
    MUST(save_settings(TestApp().app, {.dropbox_access_token = "token"}));
    // Changes the stored settings instead of replacing them, so the Dropbox token saved just
    // before is kept.
    use_google_account();
    server.on("GET", "/drive/v3/drives", Response{.body = R"({"drives":[{"id":"d1","name":"Team"}]})"});
    server.on(
        "GET", "/drive/v3/files",
        Response{.body =
                     R"({"files":[{"id":"f1","name":"Minutes","mimeType":"application/vnd.google-apps.folder"}]})"});
    server.on("POST", "/2/files/list_folder",
              Response{.body = R"({"entries":[{".tag":"folder","name":"Calls","path_lower":"/calls"}]})"});
    Window window;
    open_section(window);

    // Each setting holds a readable path, then "|folder:" and the ID that the service knows the
    // folder by. "Team" then "Minutes" gives "gdrive:Team/Minutes|folder:f1", while Dropbox keeps
    // the "/Calls" that is shown beside its own "/calls".
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"Drive folder…", "My Drive"}, "gdrive:|folder:root"},
        {{"Dropbox folder…"}, "dropbox:|folder:/"},
        {{"Dropbox folder…", "Calls"}, "dropbox:/Calls|folder:/calls"},
        {{"Drive folder…", "Team", "Minutes"}, "gdrive:Team/Minutes|folder:f1"},
    };
    for (const auto& [clicks, setting] : cases) {
        for (const auto& name : clicks)
            window.click(name);
        window.click("Use this folder");
        // The setting is read only after the dialog has closed.
        window.expect_gone(Css{"dialog"});
        EXPECT_EQ(stored().meeting_transcript_export_path, setting);
    }
    window.expect_text("Team/Minutes");
    window.screenshot("meeting-settings-export");

    window.click("Stop exporting");
    window.expect_text("No export");
    EXPECT_EQ(stored().meeting_transcript_export_path, std::nullopt);
}

}  // namespace
}  // namespace kvaro::testing
