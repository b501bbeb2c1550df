/*
 * Declares the single entry point that registers every group of Dropbox commands.
 */
#pragma once

namespace kvaro {

class Dispatcher;

void add_dropbox_commands(Dispatcher& commands);

}  // namespace kvaro
