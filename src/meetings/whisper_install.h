#pragma once

#include "app/dispatcher.h"

namespace kvaro {

/// Installing the transcriber from the deployment's archive, and the script that fetches its models in a terminal.
void add_install_commands(Dispatcher& commands);

}  // namespace kvaro
