#pragma once

#include <array>
#include <span>

#include <sys/types.h>

#include "platform/process.h"

namespace kvaro::platform {

/// Starts `command` as the leader of a new session, with `streams` as its descriptors 0 to 2, `extra` as those after
/// them, and no others.
Result<pid_t> spawn(const Command& command, const std::array<int, 3>& streams, std::span<const int> extra = {});

/// Waits for a child to end, without regard to the stop token, and answers its raw status.
int reap(pid_t child);

}  // namespace kvaro::platform
