#pragma once

#include "app/dispatcher.h"

namespace kvaro {

void add_calendar_commands(Dispatcher& commands);

}  // namespace kvaro
