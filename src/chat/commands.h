/*
 * Declares the one call that registers the chat commands.
 */
#pragma once

namespace kvaro {

class Dispatcher;

void add_chat_commands(Dispatcher& commands);

}  // namespace kvaro
