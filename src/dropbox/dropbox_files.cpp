/*
 * Moves file contents between Dropbox and the local mirror. All uploads end in
 * `dropbox_upload_bytes`, whether the content arrives as text or as base64. A download is saved in
 * a mirror folder derived from its Dropbox path, next to a marker that records this path.
 * `dropbox_read_path_marker` later leads from the local copy back to the Dropbox file.
 */
#include "dropbox/dropbox_files.h"

#include "app/dispatcher.h"
#include "app/web.h"
#include "base/text.h"
#include "base/utils.h"
#include "dropbox/dropbox_paths.h"
#include "dropbox/records.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "vault/mirror.h"

namespace kvaro {
namespace {

/// Lies beside a downloaded copy and holds its Dropbox path.
constexpr std::string_view marker_name = ".kvaro-dbx-path";

/// JSON that can stand in a header: DEL and all above it are escaped as UTF-16 units.
std::string to_ascii_json(const Json& value) {
    // Characters outside ASCII can occur only within JSON strings, where an escape means the same
    // as the character, so the text can be rewritten without parsing it.
    const auto text = json::to_text(value);
    std::string ascii;
    for (const auto [character, bytes] : CodePoints(text)) {
        const uint32_t code = character;
        if (code < 0x7F)
            ascii += bytes;
        else if (code <= 0xFFFF)
            ascii += fmt::format("\\u{:04x}", code);
        else
            ascii += fmt::format("\\u{:04x}\\u{:04x}", 0xD800 + ((code - 0x10000) >> 10), 0xDC00 + (code & 0x3FF));
    }
    return ascii;
}

// The arguments travel in a header because the body belongs to the file's bytes. Header values
// must be ASCII, while Dropbox paths may hold other characters.
HttpRequest content_request(const App& app, std::string_view route, std::string_view access_token,
                            const Json::Object& arguments) {
    return {.method = HttpMethod::Post,
            .url = fmt::format("{}/2/{}", app.deployment().dropbox_content_base, route),
            .headers = {bearer(access_token), {"Dropbox-API-Arg", to_ascii_json(arguments)}}};
}

Result<std::string> decode_content(std::string_view content_base64) {
    return TRY(base64_decode(content_base64), "base64 decode: {}");
}

// The media type is accepted for the page's sake but not used; Dropbox gets every upload as plain
// bytes.
Result<void> dropbox_upload_binary_file(const App& app, std::string_view dropbox_path, std::string_view content_base64,
                                        std::string_view /*mime_type*/, std::string_view access_token) {
    // Decoding comes first, so malformed base64 fails before anything is sent.
    auto content = TRY(decode_content(content_base64));
    return dropbox_upload_bytes(app, dropbox_path, std::move(content), access_token);
}

// Creating is an upload, so an existing file of that name is replaced. The returned entry is
// worked out from the path, not from Dropbox's reply.
Result<DropboxEntry> dropbox_create_file(const App& app, std::string_view parent_path, const std::string& name,
                                         std::string content, std::string_view access_token) {
    const auto path = dropbox_child_path(parent_path, name);
    TRY(dropbox_upload_bytes(app, path, std::move(content), access_token));
    return DropboxEntry{.path_lower = to_lower(path), .name = name};
}

// Decodes the content and then does the same as `dropbox_create_file`, with the same effect on an
// existing file.
Result<DropboxEntry> dropbox_upload_binary_to_folder(const App& app, std::string_view parent_path,
                                                     const std::string& name, std::string_view content_base64,
                                                     std::string_view /*mime_type*/, std::string_view access_token) {
    auto content = TRY(decode_content(content_base64));
    return dropbox_create_file(app, parent_path, name, std::move(content), access_token);
}

// Each Dropbox path gets a folder named by its hash, which keeps files of the same name from
// different Dropbox folders apart and gives each its own marker.
Result<std::string> create_file_mirror_folder(std::string_view dropbox_root, std::string_view dropbox_path) {
    const auto vault_folder = TRY(dropbox_mirror_folder(dropbox_root));
    auto folder = platform::join_path(vault_folder, dropbox_path_hash(dropbox_path));
    TRY(platform::create_directories(folder));
    return folder;
}

Result<std::string> dropbox_download_file(const App& app, std::string_view dropbox_path, std::string_view file_name,
                                          std::string_view access_token, std::string_view dropbox_root) {
    // A file with the marker's name would decide where the next save goes.
    if (!check_mirror_name(file_name) || file_name == marker_name)
        return fail("Invalid file name: {}", file_name);

    constexpr WebFailureTexts texts{"Dropbox download failed: {}", "Dropbox download error ({}): {}"};
    auto response = TRY(fetch(content_request(app, "files/download", access_token, {{"path", dropbox_path}}), texts));
    // The whole body is read before the mirror is touched, so an interrupted download leaves an
    // earlier copy as it was.
    const auto content = TRY(response.read_body(), "Failed to read download body: {}");

    const auto folder = TRY(create_file_mirror_folder(dropbox_root, dropbox_path), "Failed to create temp dir: {}");
    // The marker goes first: if it can't be written, no new copy is saved that lacks its Dropbox
    // path.
    TRY(save_in_mirror(folder, marker_name, dropbox_path), "Failed to write path marker: {}");
    return save_download(folder, file_name, content);
}

// Takes the path of the downloaded copy, not of the marker. An empty value means that no marker
// lies beside it, which is not an error; a marker that can't be read is one.
Result<std::optional<std::string>> dropbox_read_path_marker(std::string_view temp_file_path) {
    // Neither an empty path nor the root names a file within a folder.
    if (temp_file_path.empty() || platform::normalize_path(temp_file_path) == "/")
        return fail("Invalid temp path");
    const auto marker = platform::join_path(platform::parent_path(temp_file_path), marker_name);
    if (!platform::exists(marker))
        return std::nullopt;
    return TRY(platform::read_text(marker), "Failed to read Dropbox path marker: {}");
}

}  // namespace

Result<void> dropbox_upload_bytes(const App& app, std::string_view dropbox_path, std::string content,
                                  std::string_view access_token) {
    constexpr WebFailureTexts texts{"Dropbox upload failed: {}", "Dropbox upload error ({}): {}"};
    // Overwriting without automatic renaming keeps the content at exactly this path, instead of in
    // a second file with a changed name.
    const Json::Object arguments{
        {"autorename", false},  {"mode", "overwrite"},      {"mute", false},
        {"path", dropbox_path}, {"strict_conflict", false},
    };
    auto request = content_request(app, "files/upload", access_token, arguments);
    request.headers.push_back({"Content-Type", "application/octet-stream"});
    request.body = std::move(content);
    // Only success or failure matters here; the metadata in the reply is dropped.
    TRY(fetch(std::move(request), texts));
    return {};
}

// Names are listed in the order of the parameters after `app`. The marker command differs from the
// rest: it reads only the local disk and needs neither `App` nor a token.
void add_dropbox_file_commands(Dispatcher& commands) {
    commands.web("dropbox_upload_file", dropbox_upload_bytes, {"dropboxPath", "content", "accessToken"});
    commands.web("dropbox_upload_binary_file", dropbox_upload_binary_file,
                 {"dropboxPath", "contentBase64", "mimeType", "accessToken"});
    commands.web("dropbox_create_file", dropbox_create_file, {"parentPath", "name", "content", "accessToken"});
    commands.web("dropbox_upload_binary_to_folder", dropbox_upload_binary_to_folder,
                 {"parentPath", "name", "contentBase64", "mimeType", "accessToken"});
    commands.web("dropbox_download_file", dropbox_download_file,
                 {"dropboxPath", "fileName", "accessToken", "dropboxRoot"});
    commands.sync("dropbox_read_path_marker", dropbox_read_path_marker, {"tempFilePath"});
}

}  // namespace kvaro
