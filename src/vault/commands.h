#pragma once

#include "app/dispatcher.h"

namespace kvaro {

/// Everything for a vault on this machine: its files, listings, watcher and git.
void add_vault_commands(Dispatcher& commands);

}  // namespace kvaro
