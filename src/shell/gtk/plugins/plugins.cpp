/*
 * Calls the registration function of each window plug-in in turn and gives commands meant for
 * other systems one failing answer.
 */
#include "shell/gtk/plugins/plugins.h"

namespace kvaro {

void add_window_plugins(Dispatcher& commands) {
    add_window_plugin(commands);
    add_webview_plugin(commands);
    add_dialog_plugin(commands);
    add_image_plugin(commands);
    add_menu_plugin(commands);
    add_tray_plugin(commands);
}

Result<void> not_on_linux() {
    return fail("This command has no meaning on Linux");
}

}  // namespace kvaro
