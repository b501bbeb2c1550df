#pragma once

#include "app/dispatcher.h"

namespace kvaro {

/// setup_dropbox_scripts_for_workspace, which gives the chat agent a token and the scripts that reach Dropbox with it.
void add_dropbox_script_commands(Dispatcher& commands);

}  // namespace kvaro
