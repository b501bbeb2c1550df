#include "meetings/transcript_export.h"

#include "base/log.h"
#include "base/text.h"
#include "base/utils.h"
#include "dropbox/dropbox_auth.h"
#include "dropbox/dropbox_files.h"
#include "dropbox/dropbox_paths.h"
#include "google/google_account_manager.h"
#include "google/google_drive.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace kvaro {
namespace {

constexpr std::string_view prefix = "[Kvaro Meet Transcript export]";

struct TranscriptExportDest {
    enum class Kind { LocalFolder, DriveFolder, DropboxFolder };

    Kind kind = Kind::LocalFolder;
    /// A path, or for Drive an id.
    std::string folder;
};

using enum TranscriptExportDest::Kind;

/// The setting may have been pasted from a mention in the chat: @"like this".
std::string_view unwrap(std::string_view setting) {
    setting = trim(setting);
    setting = trim(strip_prefix(setting, "@").value_or(setting));
    if (setting.size() > 1 && setting.starts_with('"') && setting.ends_with('"'))
        setting = trim(setting.substr(1, setting.size() - 2));
    return setting;
}

Result<TranscriptExportDest> parse_destination(std::string_view text) {
    const std::string lower = to_ascii_lower(text);
    const bool is_drive = lower.starts_with("gdrive:");
    if (!is_drive && !lower.starts_with("dropbox:"))
        return TranscriptExportDest{LocalFolder, std::string(text)};

    const auto halves = split_once(text, "|folder:");
    if (!halves || is_blank(halves->second)) {
        return fail(
            "Skip: unparseable meeting_transcript_export_path (use gdrive:…|folder:<id>, dropbox:…|folder:</path>, or "
            "a local folder path)");
    }
    return TranscriptExportDest{is_drive ? DriveFolder : DropboxFolder, std::string(trim(halves->second))};
}

Result<TranscriptExportDest> connected_destination(std::string_view text, const AppSettings& settings) {
    TranscriptExportDest destination = TRY(parse_destination(text));
    const bool has_google =
        settings.google_accounts && !settings.google_accounts->empty() && settings.active_google_account_id;
    if (destination.kind == DriveFolder && !has_google) {
        return fail(
            "Skipped: Google Drive is not connected — connect Google in Kvaro (Files or Settings), or clear the "
            "transcript export path.");
    }
    const bool has_dropbox =
        !is_blank(settings.dropbox_refresh_token.value_or("")) || !is_blank(settings.dropbox_access_token.value_or(""));
    if (destination.kind == DropboxFolder && !has_dropbox)
        return fail(
            "Skipped: Dropbox is not connected — connect in Files → DROPBOX, or clear the transcript export path.");
    return destination;
}

Result<void> export_meeting_transcript(const App& app, const std::string& transcript_path,
                                       const TranscriptExportDest& destination) {
    std::string content = TRY(platform::read_file(transcript_path), "read transcript: {}");
    const std::string session = platform::file_name(platform::parent_path(transcript_path));
    const std::string name =
        fmt::format("{}-transcript.txt", session.empty() || !is_valid_utf8(session) ? "meet" : session);

    switch (destination.kind) {
    case LocalFolder: {
        TRY(platform::create_directories(destination.folder), "create export dir: {}");
        const std::string target = platform::join_path(destination.folder, name);
        TRY(platform::copy_file(transcript_path, target), "copy transcript: {}");
        log_error("{} Copied to {}", prefix, target);
        break;
    }
    case DriveFolder: {
        const auto token = TRY(active_account_access_token(app));
        if (!token)
            return fail("No active Google account or token unavailable");
        TRY(google_drive_upload_binary_file(app, destination.folder, name, base64_encode(content),
                                            "text/plain; charset=utf-8", *token));
        log_error("{} Uploaded to Google Drive folder as {}", prefix, name);
        break;
    }
    case DropboxFolder: {
        const std::string token = TRY(valid_dropbox_access_token(app));
        TRY(dropbox_upload_bytes(app, dropbox_child_path(destination.folder, name), std::move(content), token));
        log_error("{} Uploaded to Dropbox folder as {}", prefix, name);
        break;
    }
    }
    return {};
}

}  // namespace

Result<void> export_transcript_from_settings(const App& app, const AppSettings& settings,
                                             const std::string& transcript_path) {
    const std::string setting(unwrap(settings.meeting_transcript_export_path.value_or("")));
    if (setting.empty())
        return {};

    const auto destination = connected_destination(setting, settings);
    if (!destination) {
        log_error("{} {}", prefix, destination.error());
        return fail(destination.error());
    }
    auto exported = export_meeting_transcript(app, transcript_path, *destination);
    if (!exported)
        log_error("{} Failed (local transcript unchanged): {}", prefix, exported.error());
    return exported;
}

}  // namespace kvaro
