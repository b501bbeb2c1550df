/*
 * Declares the one call that registers the schedule commands with a dispatcher.
 */
#pragma once

namespace kvaro {

class Dispatcher;

void add_schedule_commands(Dispatcher& commands);

}  // namespace kvaro
