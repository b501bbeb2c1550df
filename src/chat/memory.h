#pragma once

#include <optional>
#include <string>

#include "base/result.h"

namespace kvaro {

class Dispatcher;

/// All that the agent has written down in `~/.kvaro/memory`, as one text for its system prompt. Nothing when there is
/// no text, or when the index was missing and has only now been created.
Result<std::optional<std::string>> read_global_memory();

void add_memory_commands(Dispatcher& commands);

}  // namespace kvaro
