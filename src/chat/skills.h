#pragma once

namespace kvaro {

class Dispatcher;

void add_skill_commands(Dispatcher& commands);

}  // namespace kvaro
