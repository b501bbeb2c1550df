#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "google/drive_records.h"

// The calls of a Google Drive vault. Each is tried once, with the token that it is given.

namespace kvaro {

class App;
class Dispatcher;

inline constexpr std::string_view drive_folder_type = "application/vnd.google-apps.folder";

Result<std::vector<DriveListItem>> google_drive_list_drives(const App& app, std::string_view access_token);

/// The children of a folder, in Drive's order. A file without a dot in its name is given the extension of its type.
Result<std::vector<DriveEntry>> google_drive_list_files(const App& app, std::string_view folder_id,
                                                        std::string_view access_token,
                                                        const std::optional<std::string>& shared_drive_id);

/// Brings a file into the vault's mirror and gives its path there. Google's own types are exported: the office ones
/// as Office files, the others as plain text. A failure leaves the earlier copy as it was.
Result<std::string> google_drive_download_file(const App& app, std::string_view file_id, std::string_view file_name,
                                               std::string_view access_token, std::string_view root_folder_id);

Result<DriveEntry> google_drive_create_file(const App& app, std::string_view folder_id, std::string_view name,
                                            std::string_view content, std::string_view access_token);
Result<void> google_drive_upload_file(const App& app, std::string_view file_id, std::string content,
                                      std::string_view access_token);

/// Always makes a new file, even if the folder has one of that name.
Result<DriveEntry> google_drive_upload_binary_file(const App& app, std::string_view folder_id, std::string_view name,
                                                   std::string_view content_base64, std::string_view mime_type,
                                                   std::string_view access_token);
Result<void> google_drive_patch_binary_file(const App& app, std::string_view file_id, std::string_view content_base64,
                                            std::string_view mime_type, std::string_view access_token);

Result<DriveEntry> google_drive_create_folder(const App& app, std::string_view parent_id, std::string_view name,
                                              std::string_view access_token);
Result<void> google_drive_rename_file(const App& app, std::string_view file_id, std::string_view new_name,
                                      std::string_view access_token);
/// Moves a file or folder to the trash; nothing is erased for good.
Result<void> google_drive_delete_file(const App& app, std::string_view file_id, std::string_view access_token);

void add_drive_commands(Dispatcher& commands);

}  // namespace kvaro
