#include "app/app.h"
#include "app/web.h"
#include "base/ids.h"
#include "base/utils.h"
#include "google/google_drive.h"

namespace kvaro {
namespace {

constexpr std::string_view text_type = "text/plain; charset=utf-8";
constexpr std::string_view text_boundary = "kvaro_boundary_3141592653";
constexpr std::string_view binary_boundary = "kvaro_binary_boundary_271828";

struct Media {
    std::string_view type;
    std::string bytes;
};

Result<Media> decode_media(std::string_view content_base64, std::string_view mime_type) {
    auto bytes = TRY(base64_decode(content_base64), "Failed to decode base64: {}");
    return Media{mime_type, std::move(bytes)};
}

/// Drive would take a boundary inside the content for the end of the file.
std::string boundary_for(std::string_view content, std::string_view usual) {
    return content.contains(usual) ? fmt::format("{}_{}", usual, random_uuid()) : std::string(usual);
}

HttpRequest creation_request(const App& app, std::string_view folder_id, std::string_view name, const Media& media,
                             std::string_view usual_boundary, std::string_view access_token) {
    const Json metadata = Json::Object{{"name", name}, {"parents", Json::Array{folder_id}}};
    const auto boundary = boundary_for(media.bytes, usual_boundary);
    return {.method = HttpMethod::Post,
            .url = app.deployment().google_api_base +
                   "/upload/drive/v3/files?uploadType=multipart&fields=id,name,mimeType&supportsAllDrives=true",
            .headers = {bearer(access_token), {"Content-Type", "multipart/related; boundary=" + boundary}},
            .body = fmt::format("--{0}\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n{1}\r\n"
                                "--{0}\r\nContent-Type: {2}\r\n\r\n{3}\r\n"
                                "--{0}--",
                                boundary, json::to_text(metadata), media.type, media.bytes)};
}

/// The new item, described as a file.
Result<DriveEntry> create_item(HttpRequest request, const WebFailureTexts& texts,
                               fmt::format_string<const std::string&> unreadable) {
    const auto item = TRY(fetch_record<DriveFileItem>(std::move(request), texts, unreadable));
    return DriveEntry{.id = item.id, .name = item.name, .mime_type = item.mime_type};
}

Result<void> replace_content(const App& app, std::string_view file_id, Media media, std::string_view access_token,
                             const WebFailureTexts& texts) {
    const auto id = TRY(path_segment(file_id), texts.unsent);
    HttpRequest request{.method = HttpMethod::Patch,
                        .url = fmt::format("{}/upload/drive/v3/files/{}?uploadType=media&supportsAllDrives=true",
                                           app.deployment().google_api_base, id),
                        .headers = {bearer(access_token), {"Content-Type", std::string(media.type)}},
                        .body = std::move(media.bytes)};
    TRY(fetch(std::move(request), texts));
    return {};
}

Result<void> change_metadata(const App& app, std::string_view file_id, const Json::Object& changes,
                             std::string_view access_token, const WebFailureTexts& texts) {
    const auto id = TRY(path_segment(file_id), texts.unsent);
    const auto url = fmt::format("{}/drive/v3/files/{}?supportsAllDrives=true", app.deployment().google_api_base, id);
    TRY(fetch(json_request(HttpMethod::Patch, url, access_token, changes), texts));
    return {};
}

}  // namespace

Result<DriveEntry> google_drive_create_file(const App& app, std::string_view folder_id, std::string_view name,
                                            std::string_view content, std::string_view access_token) {
    const Media media{text_type, std::string(content)};
    return create_item(creation_request(app, folder_id, name, media, text_boundary, access_token),
                       {"Failed to create file: {}", "File creation failed ({}): {}"},
                       "Failed to parse created file: {}");
}

Result<void> google_drive_upload_file(const App& app, std::string_view file_id, std::string content,
                                      std::string_view access_token) {
    return replace_content(app, file_id, {text_type, std::move(content)}, access_token,
                           {"Failed to upload file: {}", "Upload failed ({}): {}"});
}

Result<DriveEntry> google_drive_upload_binary_file(const App& app, std::string_view folder_id, std::string_view name,
                                                   std::string_view content_base64, std::string_view mime_type,
                                                   std::string_view access_token) {
    const auto media = TRY(decode_media(content_base64, mime_type));
    // This header travels in the body, where the HTTP layer does not check it.
    if (mime_type.find_first_of("\r\n") != std::string_view::npos)
        return fail("Failed to upload binary file: builder error");
    return create_item(creation_request(app, folder_id, name, media, binary_boundary, access_token),
                       {"Failed to upload binary file: {}", "Binary upload failed ({}): {}"},
                       "Failed to parse upload response: {}");
}

Result<void> google_drive_patch_binary_file(const App& app, std::string_view file_id, std::string_view content_base64,
                                            std::string_view mime_type, std::string_view access_token) {
    auto media = TRY(decode_media(content_base64, mime_type));
    return replace_content(app, file_id, std::move(media), access_token,
                           {"Failed to patch binary file: {}", "Binary patch failed ({}): {}"});
}

Result<DriveEntry> google_drive_create_folder(const App& app, std::string_view parent_id, std::string_view name,
                                              std::string_view access_token) {
    const auto url =
        app.deployment().google_api_base + "/drive/v3/files?fields=id,name,mimeType&supportsAllDrives=true";
    const Json::Object metadata{{"mimeType", drive_folder_type}, {"name", name}, {"parents", Json::Array{parent_id}}};
    auto folder = TRY(create_item(json_request(HttpMethod::Post, url, access_token, metadata),
                                  {"Failed to create folder: {}", "Folder creation failed ({}): {}"},
                                  "Failed to parse created folder: {}"));
    folder.is_folder = true;
    folder.children.emplace();
    return folder;
}

Result<void> google_drive_rename_file(const App& app, std::string_view file_id, std::string_view new_name,
                                      std::string_view access_token) {
    return change_metadata(app, file_id, {{"name", new_name}}, access_token,
                           {"Failed to rename file: {}", "Rename failed ({}): {}"});
}

Result<void> google_drive_delete_file(const App& app, std::string_view file_id, std::string_view access_token) {
    return change_metadata(app, file_id, {{"trashed", true}}, access_token,
                           {"Failed to trash file: {}", "Delete failed ({}): {}"});
}

}  // namespace kvaro
