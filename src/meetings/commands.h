/*
 * Declares the single entry point that registers the meeting commands.
 */
#pragma once

#include "app/dispatcher.h"

namespace kvaro {

void add_meeting_commands(Dispatcher& commands);

}  // namespace kvaro
