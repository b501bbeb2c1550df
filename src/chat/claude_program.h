#pragma once

#include <string>

#include "base/result.h"
#include "platform/process.h"

namespace kvaro {

/// The full path of the agent's program: on PATH, else where its installers put it. Nothing is run to find it.
Result<std::string> find_claude_binary();

/// For every child that is, or calls, that program: `~/.local/bin` is on its PATH, which a desktop session may lack.
platform::Environment claude_environment();

}  // namespace kvaro
