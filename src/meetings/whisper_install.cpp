/*
 * Installs the transcriber from the archive that the deployment names, and opens a terminal with a
 * script that sets up the dependencies. An install checks the settings, finds a folder it can
 * write to, downloads the archive into memory, verifies its checksum and only then unpacks it,
 * emitting an event as it enters each phase. The script is made from an embedded text whose
 * placeholders are filled in, saved in the temporary folder and given to bash. Each step returns
 * at its first error, so later ones can rely on those before.
 */
#include "meetings/whisper_install.h"

#include <algorithm>
#include <map>

#include "app/http_status.h"
#include "base/ids.h"
#include "base/text.h"
#include "base/utils.h"
#include "embedded/setup_dependencies_script.h"
#include "meetings/download.h"
#include "meetings/whisper_archive.h"
#include "meetings/whisper_cli.h"
#include "meetings/whisper_models.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/terminal.h"

namespace kvaro {
namespace {

constexpr std::string_view progress_event = "whisper-cli:install-progress";

/// The announced length is only the server's word.
constexpr std::uint64_t max_reservation = 64 * 1024 * 1024;

// Tries a real write, which also fails on a read-only file system whatever the permissions say.
// The random name keeps the probe from meeting an existing file. The folder is created if need be,
// and stays even if the probe then fails.
bool accepts_files(const std::string& folder) {
    const std::string probe = platform::join_path(folder, random_uuid());
    return platform::create_directories(folder) && platform::create_new_file(probe) && platform::remove_file(probe);
}

Result<std::string> create_install_folder(const Deployment& deployment) {
    const std::string bundled = platform::join_path(deployment.resources_dir, "whisper");
    // The bundled folder is taken if it exists, otherwise the development one; only one of the two
    // is probed. If it takes no files, the user's folder is used, and an error there is final.
    if (auto own = platform::exists(bundled) ? bundled : development_whisper_folder(deployment); accepts_files(own))
        return own;
    std::string folder = TRY(user_whisper_folder());
    TRY(platform::create_directories(folder));
    return folder;
}

Result<void> require_setting(std::string_view name, std::string_view value) {
    if (is_blank(value))
        return fail("Cannot install whisper-cli: the deployment setting {} is missing.", name);
    return {};
}

Result<std::string> download_archive(const App& app) {
    const auto report = [&](const DownloadProgress& progress) {
        app.emit(progress_event,
                 Json(Json::Object{
                     {"phase", "downloading"}, {"downloaded", progress.downloaded}, {"total", progress.total}}));
    };
    // Sent before the request, so that the page shows the phase while the server has yet to
    // answer.
    report({});

    auto response =
        TRY(platform::send({.url = app.deployment().whisper_archive_url, .timeout = std::chrono::minutes(5)}),
            "Download failed: {}");
    if (!response.is_success())
        return fail("Download failed: HTTP {}", describe_status(response.status()));

    std::string archive;
    // An announced 10 GiB reserves only 64 MiB, and no announcement reserves nothing; the string
    // grows past that as pieces arrive.
    archive.reserve(std::min(response.content_length().value_or(0), max_reservation));
    const auto store = [&](std::string_view piece) -> Result<void> {
        archive += piece;
        return {};
    };
    TRY(receive_download(response, store, report));
    return archive;
}

Result<WhisperCliStatus> install_whisper_cli(App& app) {
    const Deployment& deployment = app.deployment();
    TRY(require_setting("whisper_archive_url", deployment.whisper_archive_url));
    TRY(require_setting("whisper_archive_sha256", deployment.whisper_archive_sha256));
    const std::string folder = TRY(create_install_folder(deployment), "Failed to create whisper dir: {}");

    std::string archive = TRY(download_archive(app));

    app.emit(progress_event, Json(Json::Object{{"phase", "verifying"}}));
    // Must stay ahead of the unpacking, so that nothing from an archive with the wrong checksum
    // reaches the folder. Only the setting is lowered, so it may be written in capitals.
    if (const std::string digest = sha256_hex(archive); digest != to_ascii_lower(deployment.whisper_archive_sha256))
        return fail("SHA-256 mismatch: expected {}, got {}", deployment.whisper_archive_sha256, digest);

    app.emit(progress_event, Json(Json::Object{{"phase", "extracting"}}));
    TRY(unpack_whisper_archive(std::move(archive), folder));
    // Searches afresh rather than giving the folder just filled, so a program that comes earlier
    // in the search order, such as the one KVARO_WHISPER_CLI names, is the one reported.
    return check_whisper_cli(app);
}

// Gives its error on every call, so a page that asks for this gets a reason to show.
Result<void> install_whisper_cpp_via_brew() {
    return fail("whisper-cpp installation via Homebrew is only supported on macOS");
}

Result<std::string> setup_script_text(App& app) {
    // Only the file's name is needed here, so the folder is left empty.
    const ModelFile model = TRY(whisper_model_file_name({}, setup_model_size));
    const std::map<std::string_view, std::string> values{
        {"@STT_MODEL_URL@", app.deployment().whisper_model_download_url + model.name},
        {"@TDRZ_MODEL_URL@", app.deployment().tdrz_model_download_url},
        {"@WHISPER_CLI@", find_whisper_cli(app).value_or("")},
    };
    std::string text(embedded::setup_dependencies_script);
    // Values are put in already quoted for the shell, so the placeholders must stand unquoted in
    // the script. Without a transcriber the last one becomes a quoted empty string.
    for (const auto& [placeholder, value] : values)
        text = replace_all(text, placeholder, quote_for_shell(value));
    return text;
}

Result<void> run_setup_script(App& app, std::string_view storage_path) {
    if (is_blank(storage_path))
        return fail("Storage path is empty");

    const std::string folder = TRY(platform::temp_dir(), "Failed to write script: {}");
    const std::string script = platform::join_path(folder, "kvaro-setup-dependencies.sh");
    TRY(platform::save_file(script, TRY(setup_script_text(app)), platform::Access::Private, platform::Links::Refuse),
        "Failed to write script: {}");

    // The arguments go to bash as a list and need no quoting, while the sentence below is meant to
    // be typed into a shell, so the same two values are quoted there.
    const platform::Command setup{.program = "bash", .arguments = {script, std::string(trim(storage_path))}};
    const std::string by_hand = fmt::format("In a terminal of your own, run “bash {} {}”.", quote_for_shell(script),
                                            quote_for_shell(trim(storage_path)));
    return platform::open_terminal_or_explain(setup, platform::AfterExit::StayOpen, by_hand);
}

}  // namespace

void add_install_commands(Dispatcher& commands) {
    commands.web("install_whisper_cli", install_whisper_cli);
    commands.async("install_whisper_cpp_via_brew", install_whisper_cpp_via_brew);
    commands.async("run_setup_script", run_setup_script, {"storagePath"});
}

}  // namespace kvaro
