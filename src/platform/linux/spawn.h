#pragma once

#include <array>
#include <chrono>
#include <span>

#include <sys/types.h>

#include "platform/process.h"

namespace kvaro::platform {

/// Starts `command` as the leader of a new session, with `streams` as its descriptors 0 to 2, `extra` as those after
/// them, and no others.
Result<pid_t> spawn(const Command& command, const std::array<int, 3>& streams, std::span<const int> extra = {});

/// As start_detached, with `input` as the program's standard input.
Result<void> start_detached_reading(const Command& command, int input);

/// Starts `command` as start_detached does, with `output` as its standard output and error, through a go-between that
/// waits up to `watch` for it: if the program has ended by then, the go-between writes its raw wait status, an int, to
/// `report`. Answers the go-between, a child to reap, which exits with 0 or with the error number of the start.
Result<pid_t> start_watched(const Command& command, int output, int report, std::chrono::milliseconds watch);

/// Waits for a child to end, without regard to the stop token, and answers its raw status.
int reap(pid_t child);

}  // namespace kvaro::platform
