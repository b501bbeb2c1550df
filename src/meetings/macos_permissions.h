#pragma once

#include "app/dispatcher.h"

namespace kvaro {

/// Only macOS guards the microphone and the system's sound. Here every permission is "unknown" and has no settings.
void add_permission_commands(Dispatcher& commands);

}  // namespace kvaro
