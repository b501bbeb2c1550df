#pragma once

#include "app/dispatcher.h"

namespace kvaro {

/// setup_gdrive_scripts, which gives the chat agent a token and the scripts that reach Drive with it.
void add_drive_script_commands(Dispatcher& commands);

}  // namespace kvaro
