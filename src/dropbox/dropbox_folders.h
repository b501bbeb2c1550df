#pragma once

namespace kvaro {

class Dispatcher;

/// The signed-in account, and listing, creating, deleting and renaming.
void add_dropbox_folder_commands(Dispatcher& commands);

}  // namespace kvaro
