#pragma once

#include "app/app.h"

// These unpack what Kvaro ships into ~/.claude at every start. A manifest holds the digest of each file as we wrote
// it, so a file follows new versions until the user changes it, and a deleted one comes back. Failures are only logged.

namespace kvaro {

/// The built-in skills, with their list and the skills index.
void install_claude_defaults(const App& app);

void install_shipped_agents(const App& app);

}  // namespace kvaro
