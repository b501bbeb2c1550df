#pragma once

namespace kvaro {

class Dispatcher;

void add_google_commands(Dispatcher& commands);

}  // namespace kvaro
