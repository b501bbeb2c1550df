/*
 * Turns the name of a cloud workspace into the path of its local mirror, and writes files there. A
 * Drive id is checked and then names the folder itself, while a Dropbox root is hashed into a
 * name. Both kinds of save end in save_in_mirror.
 */
#include "vault/mirror.h"

#include "base/text.h"
#include "base/utils.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/paths.h"

namespace kvaro {
namespace {

/// A scheme that was put in front more than once still means the same vault.
std::optional<std::string_view> strip_scheme(std::string_view workspace, std::string_view scheme) {
    if (!workspace.starts_with(scheme))
        return std::nullopt;
    while (workspace.starts_with(scheme))
        workspace.remove_prefix(scheme.size());
    return workspace;
}

}  // namespace

std::optional<std::string> gdrive_workspace_id(std::string_view workspace) {
    return std::optional<std::string>(strip_scheme(workspace, "gdrive://"));
}

std::optional<std::string> dropbox_workspace_root(std::string_view workspace) {
    if (const auto encoded = strip_scheme(workspace, "dropbox:"))
        return percent_decode(*encoded);
    return std::nullopt;
}

Result<void> check_mirror_name(std::string_view name) {
    if (!platform::is_single_component(name) || name.contains('\\'))
        return fail("Invalid file or folder name: {}", quote_for_message(name));
    return {};
}

std::string dropbox_path_hash(std::string_view path) {
    // A root may hold slashes; its digest is 64 hex digits, which make one folder name. Roots that
    // differ only in case get different folders.
    return sha256_hex(path);
}

Result<std::string> gdrive_mirror_folder(std::string_view root_folder_id) {
    // Must come before the join, since the id becomes the last part of the path.
    TRY(check_mirror_name(root_folder_id));
    const std::string mirror_root = TRY(platform::private_temp_folder("kvaro-gdrive"));
    return platform::join_path(mirror_root, root_folder_id);
}

Result<std::string> dropbox_mirror_folder(std::string_view vault_root) {
    const std::string mirror_root = TRY(platform::private_temp_folder("kvaro-dropbox"));
    return platform::join_path(mirror_root, dropbox_path_hash(vault_root));
}

Result<void> save_in_mirror(const std::string& folder, std::string_view name, std::string_view content) {
    return platform::save_file(platform::join_path(folder, name), content, platform::Access::Private,
                               platform::Links::Refuse);
}

Result<std::string> save_download(const std::string& folder, std::string_view name, std::string_view content) {
    std::string path = platform::join_path(folder, name);
    if (!is_valid_utf8(path))
        return fail("Temp path is not valid UTF-8");
    // A copy that cannot be read, such as one not there yet, compares as different and is written.
    if (platform::read_file(path) != content)
        TRY(save_in_mirror(folder, name, content), "Failed to write temp file: {}");
    return path;
}

}  // namespace kvaro
