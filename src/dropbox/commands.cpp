/*
 * Registers the Dropbox commands by handing the one dispatcher to each group in turn: sign-in,
 * folders, files and scripts.
 */
#include "dropbox/commands.h"

#include "dropbox/dropbox_auth.h"
#include "dropbox/dropbox_files.h"
#include "dropbox/dropbox_folders.h"
#include "dropbox/dropbox_scripts.h"

namespace kvaro {

void add_dropbox_commands(Dispatcher& commands) {
    add_dropbox_auth_commands(commands);
    add_dropbox_folder_commands(commands);
    add_dropbox_file_commands(commands);
    add_dropbox_script_commands(commands);
}

}  // namespace kvaro
