#include "vault/commands.h"

#include "vault/file_copy.h"
#include "vault/file_ops.h"
#include "vault/file_tree.h"
#include "vault/file_watcher.h"
#include "vault/git_ops.h"

namespace kvaro {

void add_vault_commands(Dispatcher& commands) {
    commands.sync("read_file", read_file, {"path"});
    commands.sync("write_file", write_file_stamped, {"path", "content"});
    commands.sync("patch_file", patch_file, {"path", "stamp", "from", "to", "text"});
    commands.sync("file_stamp", file_stamp, {"path"});
    commands.sync("create_file", create_file, {"path", "content"});
    commands.sync("delete_file", delete_file, {"path"});
    commands.sync("rename_file", rename_file, {"oldPath", "newPath"});
    commands.sync("get_file_info", get_file_info, {"path"});
    commands.sync("create_directory", create_directory, {"path"});
    commands.sync("delete_directory", delete_directory, {"path"});
    commands.sync("read_file_base64", read_file_base64, {"path"});
    commands.sync("write_file_base64", write_file_base64, {"path", "contentBase64"});
    commands.sync("copy_file_to_vault", copy_file_to_vault, {"src", "dest"});
    commands.sync("copy_folder_to_vault", copy_folder_to_vault, {"src", "destParent"});
    commands.sync("save_clipboard_image", save_clipboard_image, {"imageData"});
    commands.sync("get_os_info", get_os_info);

    commands.sync("read_directory", read_directory, {"path"});
    commands.sync("git_read_directory", git_read_directory, {"dirPath"});
    commands.sync("search_files", search_files, {"workspace", "query", "limit"});

    add_watcher_commands(commands);
    add_git_commands(commands);
}

}  // namespace kvaro
