#pragma once

#include "base/result.h"
#include "platform/process.h"

namespace kvaro::platform {

enum class AfterExit { Close, StayOpen };

/// Runs a command in a new terminal window, and does not wait for it. The arguments are kept apart; give at
/// least one, since some terminals take a lone word for a shell line.
Result<void> open_terminal(const Command& command, AfterExit after_exit);

/// The same, failing with "Failed to open terminal: …", except where the desktop has no terminal program at all: then
/// the failure says so and gives `by_hand`, what the user can run in a terminal of their own instead.
Result<void> open_terminal_or_explain(const Command& command, AfterExit after_exit, std::string_view by_hand);

}  // namespace kvaro::platform
