#pragma once

#include "app/dispatcher.h"

namespace kvaro {

/// The plug-ins that need a display; docs/plugins.md lists their commands. MainWindow must be a shared state by the
/// time one is called.
void add_window_plugins(Dispatcher& commands);

void add_window_plugin(Dispatcher& commands);
void add_webview_plugin(Dispatcher& commands);
void add_dialog_plugin(Dispatcher& commands);
void add_image_plugin(Dispatcher& commands);
void add_menu_plugin(Dispatcher& commands);
void add_tray_plugin(Dispatcher& commands);

/// Stands for a command that only other systems have a use for.
Result<void> not_on_linux();

}  // namespace kvaro
