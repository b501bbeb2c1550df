#include "google/google_drive.h"

#include "app/dispatcher.h"
#include "google/drive_scripts.h"
#include "google/drive_watcher.h"

namespace kvaro {

void add_drive_commands(Dispatcher& commands) {
    commands.web("google_drive_list_drives", google_drive_list_drives, {"accessToken"});
    commands.web("google_drive_list_files", google_drive_list_files, {"folderId", "accessToken", "sharedDriveId"});
    commands.web("google_drive_download_file", google_drive_download_file,
                 {"fileId", "fileName", "accessToken", "rootFolderId"});

    commands.web("google_drive_create_file", google_drive_create_file, {"folderId", "name", "content", "accessToken"});
    commands.web("google_drive_upload_file", google_drive_upload_file, {"fileId", "content", "accessToken"});
    commands.web("google_drive_upload_binary_file", google_drive_upload_binary_file,
                 {"folderId", "name", "contentBase64", "mimeType", "accessToken"});
    commands.web("google_drive_patch_binary_file", google_drive_patch_binary_file,
                 {"fileId", "contentBase64", "mimeType", "accessToken"});

    commands.web("google_drive_create_folder", google_drive_create_folder, {"parentId", "name", "accessToken"});
    commands.web("google_drive_rename_file", google_drive_rename_file, {"fileId", "newName", "accessToken"});
    commands.web("google_drive_delete_file", google_drive_delete_file, {"fileId", "accessToken"});

    add_drive_watcher_commands(commands);
    add_drive_script_commands(commands);
}

}  // namespace kvaro
