#pragma once

#include "app/dispatcher.h"
#include "chat/agent_records.h"

namespace kvaro {

/// Whatever cannot be found out counts as "no".
ClaudeCliStatus check_claude_status();

/// Opens the installer in a terminal. Only check_claude_status tells how it went.
Result<void> run_claude_setup();

/// Opens the program's own sign-in in a terminal.
Result<void> run_claude_auth_login();

void add_setup_commands(Dispatcher& commands);

}  // namespace kvaro
