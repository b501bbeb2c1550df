#include <algorithm>
#include <array>

#include "app/app.h"
#include "app/web.h"
#include "base/text.h"
#include "base/utils.h"
#include "google/google_drive.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "vault/mirror.h"

namespace kvaro {
namespace {

constexpr std::string_view native_type_prefix = "application/vnd.google-apps.";

struct OfficeFormat {
    std::string_view drive_type;
    std::string_view export_type;
    std::string_view extension;
    std::string_view fallback_stem;
};

constexpr auto office_formats = std::to_array<OfficeFormat>({
    {"application/vnd.google-apps.document", "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
     "docx", "document"},
    {"application/vnd.google-apps.spreadsheet", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
     "xlsx", "sheet"},
    {"application/vnd.google-apps.presentation",
     "application/vnd.openxmlformats-officedocument.presentationml.presentation", "pptx", "presentation"},
});

const OfficeFormat* find_office_format(std::string_view drive_type) {
    const auto* format = std::ranges::find(office_formats, drive_type, &OfficeFormat::drive_type);
    return format == std::end(office_formats) ? nullptr : format;
}

std::string office_name(std::string_view file_name, const OfficeFormat& format) {
    const auto stem = platform::file_stem(replace_all(file_name, "\\", "/"));
    return fmt::format("{}.{}", stem.empty() ? format.fallback_stem : stem, format.extension);
}

HttpRequest get_request(std::string_view url, FormFields query, std::string_view access_token) {
    query.emplace_back("supportsAllDrives", "true");
    return {.url = with_query(url, query), .headers = {bearer(access_token)}};
}

/// A refusal counts as a file without a type, whose download then reports what is wrong.
Result<std::string> fetch_drive_type(const std::string& file_url, std::string_view access_token) {
    const auto request = get_request(file_url, {{"fields", "mimeType"}}, access_token);
    auto response = TRY(platform::send(request), "Failed to get file metadata: {}");
    const auto metadata = TRY(read_record<Json>(response), "Failed to parse file metadata: {}");
    return metadata["mimeType"].string_or("");
}

Result<std::string> fetch_export(const std::string& file_url, std::string_view type, std::string_view access_token) {
    const auto request = get_request(file_url + "/export", {{"mimeType", std::string(type)}}, access_token);
    auto response = TRY(fetch(request, {"Failed to export file: {}", "Export failed ({}): {}"}));
    return TRY(response.read_body(), "Failed to read exported content: {}");
}

Result<std::string> fetch_content(const std::string& file_url, std::string_view access_token) {
    const auto request = get_request(file_url, {{"alt", "media"}}, access_token);
    auto response = TRY(fetch(request, {"Failed to download file: {}", "Download failed ({}): {}"}));
    return TRY(response.read_body(), "Failed to read file content: {}");
}

/// Each file has a folder named after its id, which is how the watcher knows what has changed.
Result<std::string> save_by_id(std::string_view root_folder_id, std::string_view file_id, std::string_view name,
                               const std::string& content) {
    TRY(check_mirror_name(name));
    const auto mirror = TRY(gdrive_mirror_folder(root_folder_id), "Failed to create temp dir: {}");
    const auto folder = platform::join_path(mirror, file_id);
    TRY(platform::create_directories(folder), "Failed to create temp dir: {}");
    return save_download(folder, name, content);
}

}  // namespace

Result<std::string> google_drive_download_file(const App& app, std::string_view file_id, std::string_view file_name,
                                               std::string_view access_token, std::string_view root_folder_id) {
    TRY(check_mirror_name(root_folder_id));
    TRY(check_mirror_name(file_id));
    const auto url = app.deployment().google_api_base + "/drive/v3/files/" + percent_encode(file_id);
    const auto type = TRY(fetch_drive_type(url, access_token));

    if (const auto* format = find_office_format(type)) {
        const auto content = TRY(fetch_export(url, format->export_type, access_token));
        return save_by_id(root_folder_id, file_id, office_name(file_name, *format), content);
    }
    const auto content = TRY(type.starts_with(native_type_prefix) ? fetch_export(url, "text/plain", access_token)
                                                                  : fetch_content(url, access_token));
    return save_by_id(root_folder_id, file_id, file_name, content);
}

}  // namespace kvaro
