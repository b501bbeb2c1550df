/*
 * Tells whether the model files are present and downloads them. One function turns a folder and a
 * size into a file name, and the checks and downloads both go through it, so they agree on where a
 * model lies. A download streams into a saver that is committed only after the whole answer has
 * come and is large enough. Running downloads share a cancel flag kept in the app's state: each
 * takes a token from it at its start, and the cancel command stops those tokens.
 */
#include "meetings/whisper_models.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <utility>

#include "app/http_status.h"
#include "base/cancellation.h"
#include "base/text.h"
#include "meetings/download.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace kvaro {
namespace {

struct WhisperModelStatus {
    bool found = false;
    std::string expected_path;
    std::string expected_filename;

    // These names are the keys of the result, and differ from the members in being camelCase.
    static constexpr auto fields() {
        return std::tuple{
            Field{"found", &WhisperModelStatus::found},
            Field{"expectedPath", &WhisperModelStatus::expected_path},
            Field{"expectedFilename", &WhisperModelStatus::expected_filename},
        };
    }
};

/// A cancel request stops the downloads that are running, even stalled ones, and none that start later.
class ModelDownloadCancelFlag {
public:
    // A download asks for this once, as it starts, and so stays tied to the source of that moment.
    std::stop_token token() const {
        const std::scoped_lock lock(mutex_);
        return source_.get_token();
    }

    void raise() {
        const std::scoped_lock lock(mutex_);
        // The old source is swapped for a fresh one and then stopped. Without the swap, each later
        // download would get a token that is already stopped. `request_stop` runs the registered
        // stop callbacks on this thread with the lock held, so none of them may call `token()` or
        // `raise()`.
        std::exchange(source_, {}).request_stop();
    }

private:
    mutable std::mutex mutex_;
    std::stop_source source_;
};

struct ModelDownload {
    ModelFile file;
    std::string url;
    // Only a view, so the name must outlive the download; both callers pass literals.
    std::string_view progress_event;
};

// Case and outer spaces do not matter: " Large " with ".bin" gives "ggml-large-v3.bin", and
// "small" with ".en-tdrz.bin" gives "ggml-small.en-tdrz.bin". Since only listed sizes pass,
// nothing else from the caller can get into the file name.
Result<ModelFile> model_file(std::string_view dir, std::string_view size, std::string_view ending) {
    constexpr std::array sizes = {"tiny", "base", "small", "medium", "large"};
    const std::string key = to_lower(trim(size));
    if (std::ranges::find(sizes, key) == sizes.end())
        return fail("Unknown model size: {}", trim(size));
    const std::string name = fmt::format("ggml-{}{}", key == "large" ? "large-v3" : key, ending);
    return ModelFile{.path = platform::join_path(trim(dir), name), .name = name};
}

Result<void> require_folder(std::string_view dir) {
    if (is_blank(dir))
        return fail("Folder path is empty");
    return {};
}

/// A kilobyte or less is an error page or a placeholder, never a model.
constexpr std::uint64_t least_model_size = 1025;

// Goes by kind and size alone and never opens the file: 1024 bytes count as absent, 1025 as
// present.
bool model_file_present(const std::string& path) {
    const auto info = platform::file_info(path);
    return info && info->kind == platform::FileKind::File && info->size >= least_model_size;
}

WhisperModelStatus status_of(const ModelFile& file) {
    return {.found = model_file_present(file.path), .expected_path = file.path, .expected_filename = file.name};
}

// The naming function is a template argument, so that each kind of model gets a plain function of
// its own to register, with the same parameters.
template <auto file_name_of>
Result<WhisperModelStatus> check_model(std::string_view dir, std::string_view size) {
    TRY(require_folder(dir));
    return status_of(TRY(file_name_of(dir, size)));
}

/// A hard-linked model is replaced like any other: writing it in place would hold gigabytes in memory first.
Result<platform::FileSaver> start_saving(const std::string& path) {
    // A path that resolves is there already. Saving to the resolved path replaces the file that a
    // link points to and leaves the link itself, and the file keeps its access rights. Otherwise a
    // new file is made at the path as given.
    if (const auto present = platform::canonical_path(path))
        return platform::FileSaver::create(*present, platform::Access::Keep, platform::Links::Refuse);
    return platform::FileSaver::create(path);
}

Result<void> transfer(const App& app, const ModelDownload& download) {
    const std::string& path = download.file.path;
    TRY(platform::create_directories(platform::parent_path(path)), "Failed to create folder: {}");

    auto response =
        TRY(platform::send({.url = download.url, .timeout = std::chrono::hours(2)}), "Download request failed: {}");
    // Tested before the saver is created, so a refused download does not touch the model's path.
    if (!response.is_success())
        return fail("Download failed: HTTP {} for {}", describe_status(response.status()), download.url);

    auto saver = TRY(start_saving(path), "Failed to create {}: {}", path);
    const auto store = [&](std::string_view piece) -> Result<void> {
        TRY(saver.append(piece), "Failed writing file: {}");
        return {};
    };
    const auto report = [&](const DownloadProgress& progress) { app.emit(download.progress_event, progress); };
    const DownloadProgress whole = TRY(receive_download(response, store, report));
    // A proxy or a moved file can answer 2xx with a short page; it must not take the place of a model.
    if (whole.downloaded < least_model_size) {
        // Returns without a commit, which is why an earlier model is still there and the message
        // can say so.
        return fail("Download failed: the server sent only {} bytes for {}, which cannot be a model{}",
                    whole.downloaded, download.file.name,
                    model_file_present(path) ? "; the model you had is kept" : "");
    }
    TRY(saver.commit());
    // Comes after the commit, so this last event is not sent for a file that could not be put in
    // place.
    report(whole);
    return {};
}

Result<WhisperModelStatus> download_model_file(const App& app, const ModelDownload& download) {
    // Has to be in place before the transfer starts, so that a cancel request also reaches a
    // download still waiting for the server's answer.
    const CancellationScope scope(app.state<ModelDownloadCancelFlag>().token());
    const auto transferred = transfer(app, download);
    // A cancel arrives as an ordinary error with this code, and is given a plain message of its
    // own; other errors pass unchanged.
    if (!transferred)
        return transferred.error().code == std::errc::operation_canceled ? fail("Download cancelled")
                                                                         : fail(transferred.error());
    return status_of(download.file);
}

Result<WhisperModelStatus> download_transcript_whisper_model(const App& app, std::string_view dir,
                                                             std::string_view size) {
    TRY(require_folder(dir));
    const ModelFile file = TRY(whisper_model_file_name(dir, size));
    // This setting is the start of an address, to which the file name is added directly, so it has
    // to end with its separator. The tinydiarize setting is the address of the one file itself.
    return download_model_file(
        app, {file, app.deployment().whisper_model_download_url + file.name, "transcript-model-download-progress"});
}

/// "owner/name" from "https://host/owner/name/...".
std::string repository_of(std::string_view url) {
    const auto parts = split(url, '/');
    return parts.size() > 4 ? join({parts[3], parts[4]}, "/") : std::string(url);
}

Result<WhisperModelStatus> download_transcript_whisper_tdrz_model(const App& app, std::string_view dir,
                                                                  std::string_view size) {
    TRY(require_folder(dir));
    const std::string& url = app.deployment().tdrz_model_download_url;
    // The address leads to a single file, so another size must be refused here, or the small model
    // would be saved under that size's name.
    if (to_lower(trim(size)) != "small") {
        return fail(
            "The tinydiarize Hugging Face repo ({}) only ships ggml-small.en-tdrz.bin — there are no published "
            "tiny/base/medium/large .en-tdrz.ggml files there. Use Active model = Small and download that file, or "
            "place a matching ggml-<tier>.en-tdrz.bin in your model folder yourself if you have one from another "
            "source.",
            repository_of(url));
    }
    const ModelFile file = TRY(tdrz_model_file_name(dir, size));
    return download_model_file(app, {file, url, "transcript-tdrz-download-progress"});
}

void cancel_model_download(ModelDownloadCancelFlag& flag) {
    flag.raise();
}

}  // namespace

Result<ModelFile> whisper_model_file_name(std::string_view dir, std::string_view size) {
    return model_file(dir, size, ".bin");
}

Result<ModelFile> tdrz_model_file_name(std::string_view dir, std::string_view size) {
    return model_file(dir, size, ".en-tdrz.bin");
}

void add_model_commands(Dispatcher& commands) {
    // The flag must be in the app's state before a download looks it up there.
    commands.app().manage<ModelDownloadCancelFlag>();
    commands.sync("check_transcript_whisper_model", check_model<whisper_model_file_name>, {"dir", "modelSize"});
    commands.sync("check_transcript_whisper_tdrz_model", check_model<tdrz_model_file_name>, {"dir", "modelSize"});
    commands.web("download_transcript_whisper_model", download_transcript_whisper_model, {"dir", "modelSize"});
    commands.web("download_transcript_whisper_tdrz_model", download_transcript_whisper_tdrz_model,
                 {"dir", "modelSize"});
    // Takes the flag rather than the app, and succeeds even when nothing is being downloaded.
    commands.sync("cancel_model_download", cancel_model_download);
}

}  // namespace kvaro
