#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

// A cloud vault is worked on through local copies in the temporary folder. Downloads, helper scripts, the watcher and
// the chat agent must all meet in the same place, so the layout is decided here.

namespace kvaro {

/// The folder id of a workspace "gdrive://<id>"; nothing for any other workspace.
std::optional<std::string> gdrive_workspace_id(std::string_view workspace);

/// The decoded root of a workspace "dropbox:<root>"; nothing for any other workspace.
std::optional<std::string> dropbox_workspace_root(std::string_view workspace);

/// Fails unless an id or file name from outside can only mean one entry of a mirror folder.
Result<void> check_mirror_name(std::string_view name);

/// The name of the folder that mirrors a Dropbox path.
std::string dropbox_path_hash(std::string_view path);

/// Where a vault is mirrored. The folder itself is left for the caller to create; the one above it is made, and must
/// be ours and private.
Result<std::string> gdrive_mirror_folder(std::string_view root_folder_id);
Result<std::string> dropbox_mirror_folder(std::string_view vault_root);

/// Saves a file that only the user can read, whole or not at all, and never through a link.
Result<void> save_in_mirror(const std::string& folder, std::string_view name, std::string_view content);

/// Saves a download and gives its path. A copy that has these bytes already is left alone, lest it look edited.
Result<std::string> save_download(const std::string& folder, std::string_view name, std::string_view content);

}  // namespace kvaro
