#include "meetings/whisper_install.h"

#include <algorithm>

#include "app/http_status.h"
#include "base/cancellation.h"
#include "base/text.h"
#include "base/utils.h"
#include "embedded/setup_dependencies_script.h"
#include "meetings/download.h"
#include "meetings/whisper_cli.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/terminal.h"
#include "platform/zip.h"

namespace kvaro {
namespace {

constexpr std::string_view progress_event = "whisper-cli:install-progress";

/// The announced length is only the server's word.
constexpr std::uint64_t max_reservation = 64 * 1024 * 1024;

std::string install_folder(const Deployment& deployment) {
    const std::string bundled = platform::join_path(deployment.resources_dir, "whisper");
    return platform::exists(bundled) ? bundled : development_whisper_folder(deployment);
}

Result<void> require_setting(std::string_view name, std::string_view value) {
    if (is_blank(value))
        return fail("Cannot install whisper-cli: the deployment setting {} is missing.", name);
    return {};
}

Result<std::string> download_archive(const App& app) {
    const auto report = [&](const DownloadProgress& progress) {
        const Json total = progress.total ? Json(*progress.total) : Json(nullptr);
        app.emit(progress_event,
                 Json(Json::Object{{"phase", "downloading"}, {"downloaded", progress.downloaded}, {"total", total}}));
    };
    report({});

    auto response =
        TRY(platform::send({.url = app.deployment().whisper_archive_url, .timeout = std::chrono::minutes(5)}),
            "Download failed: {}");
    if (!response.is_success())
        return fail("Download failed: HTTP {}", describe_status(response.status()));

    std::string archive;
    archive.reserve(std::min(response.content_length().value_or(0), max_reservation));
    const auto store = [&](std::string_view piece) -> Result<void> {
        archive += piece;
        return {};
    };
    TRY(receive_download(response, store, report));
    return archive;
}

bool is_bare_name(std::string_view name) {
    return platform::is_single_component(name) && !name.contains('\\');
}

bool is_transcriber(std::string_view name) {
    const std::string lowered = to_lower(name);
    return lowered == "whisper-cli" || lowered == "main";
}

/// "libggml.so", "libggml.so.0" or "libggml.so.0.9.4".
bool is_library(std::string_view name) {
    const std::string lowered = to_lower(name);
    const auto versioned = split_once(lowered, ".so.");
    return lowered.ends_with(".so") || (versioned && !versioned->second.empty() &&
                                        versioned->second.find_first_not_of("0123456789.") == std::string_view::npos);
}

/// A link that has the name already is replaced, never written through.
Result<void> write_entry(const std::string& path, platform::FileKind kind, const std::string& content) {
    const auto present = platform::link_info(path);
    if (present && (kind == platform::FileKind::Link || present->kind == platform::FileKind::Link))
        TRY(platform::remove_file(path));
    if (kind == platform::FileKind::Link)
        return platform::create_link(path, content);
    return platform::save_file(path, content, platform::Access::Program, platform::Links::Refuse);
}

/// Puts the programs and libraries straight into `folder`, whatever folders the archive has them in.
Result<void> unpack(std::string bytes, const std::string& folder) {
    const auto archive = TRY(platform::ZipArchive::create(std::move(bytes)), "Failed to open zip: {}");
    bool has_transcriber = false;
    for (std::size_t index = 0; index < archive.entry_count(); ++index) {
        if (stop_requested())
            return cancelled();
        const auto entry = TRY(archive.entry(index), "Zip entry error: {}");
        const std::string name = entry.name.substr(entry.name.find_last_of("/\\") + 1);
        const bool is_wanted = entry.is_executable || is_transcriber(name) || is_library(name);
        if (!is_wanted || !is_bare_name(name) || entry.kind == platform::FileKind::Directory)
            continue;

        const std::string content = TRY(archive.read(index), "Failed to read zip entry {}: {}", entry.name);
        if (entry.kind == platform::FileKind::Link && !is_bare_name(content))
            continue;
        const std::string path = platform::join_path(folder, name);
        TRY(write_entry(path, entry.kind, content), "Failed to write {}: {}", path);
        has_transcriber |= is_transcriber(name);
    }
    if (!has_transcriber)
        return fail("whisper-cli not found inside the downloaded zip.");
    return {};
}

Result<WhisperCliStatus> install_whisper_cli(App& app) {
    const Deployment& deployment = app.deployment();
    TRY(require_setting("whisper_archive_url", deployment.whisper_archive_url));
    TRY(require_setting("whisper_archive_sha256", deployment.whisper_archive_sha256));
    const std::string folder = install_folder(deployment);
    TRY(platform::create_directories(folder), "Failed to create whisper dir: {}");

    std::string archive = TRY(download_archive(app));

    app.emit(progress_event, Json(Json::Object{{"phase", "verifying"}}));
    if (const std::string digest = sha256_hex(archive); digest != to_ascii_lower(deployment.whisper_archive_sha256))
        return fail("SHA-256 mismatch: expected {}, got {}", deployment.whisper_archive_sha256, digest);

    app.emit(progress_event, Json(Json::Object{{"phase", "extracting"}}));
    TRY(unpack(std::move(archive), folder));
    return check_whisper_cli(app);
}

Result<void> install_whisper_cpp_via_brew() {
    return fail("whisper-cpp installation via Homebrew is only supported on macOS");
}

std::string setup_script_text(App& app) {
    const std::pair<std::string_view, std::string> values[] = {
        {"@STT_MODEL_URL@", app.deployment().whisper_model_download_url + "ggml-small.bin"},
        {"@TDRZ_MODEL_URL@", app.deployment().tdrz_model_download_url},
        {"@WHISPER_CLI@", find_whisper_cli(app).value_or("")},
    };
    std::string text(embedded::setup_dependencies_script);
    for (const auto& [placeholder, value] : values)
        text = replace_all(text, placeholder, quote_for_shell(value));
    return text;
}

Result<void> run_setup_script(App& app, std::string_view storage_path) {
    if (is_blank(storage_path))
        return fail("Storage path is empty");

    const std::string folder = TRY(platform::temp_dir(), "Failed to write script: {}");
    const std::string script = platform::join_path(folder, "kvaro-setup-dependencies.sh");
    TRY(platform::save_file(script, setup_script_text(app), platform::Access::Private, platform::Links::Refuse),
        "Failed to write script: {}");

    const platform::Command setup{.program = "bash", .arguments = {script, std::string(trim(storage_path))}};
    TRY(platform::open_terminal(setup, platform::AfterExit::StayOpen), "Failed to open terminal: {}");
    return {};
}

}  // namespace

void add_install_commands(Dispatcher& commands) {
    commands.async("install_whisper_cli", install_whisper_cli);
    commands.async("install_whisper_cpp_via_brew", install_whisper_cpp_via_brew);
    commands.async("run_setup_script", run_setup_script, {"storagePath"});
}

}  // namespace kvaro
