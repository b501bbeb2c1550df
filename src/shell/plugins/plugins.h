#pragma once

#include "app/dispatcher.h"
#include "context/app_context.h"

// The plug-in commands that need no window. docs/plugins.md gives their arguments.

namespace kvaro {

void add_app_plugin(Dispatcher& commands, const AppContext& context);
void add_deep_link_plugin(Dispatcher& commands);
void add_event_plugin(Dispatcher& commands);
void add_fs_plugin(Dispatcher& commands, const AppContext& context);
/// Also the shell plug-in, whose one granted command opens a URL too.
void add_opener_plugin(Dispatcher& commands, const AppContext& context);
void add_path_plugin(Dispatcher& commands);
void add_resources_plugin(Dispatcher& commands);

}  // namespace kvaro
