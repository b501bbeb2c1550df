#pragma once

#include "base/result.h"
#include "platform/process.h"

namespace kvaro::platform {

enum class AfterExit { Close, StayOpen };

/// Runs a command in a new terminal window, and does not wait for it. The arguments are kept apart; give at
/// least one, since some terminals take a lone word for a shell line.
Result<void> open_terminal(const Command& command, AfterExit after_exit);

}  // namespace kvaro::platform
