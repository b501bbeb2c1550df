/*
 * Builds the main window around a web view that the caller supplies, and shows, hides and destroys
 * it. The constructor applies the configuration first and then nests the view in a box and the box
 * in the window, all without showing the window itself. The class keeps its own references to all
 * three, so its accessors stay valid until it is destroyed.
 */
#include "shell/gtk/main_window.h"

#include "context/config.h"
#include "embedded/window_icon.h"

namespace kvaro {
namespace {

void set_icon(GtkWindow* window, std::string_view png) {
    // The stream reads `png` in place, without a copy, so the bytes must outlive it.
    const GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_data(png.data(), std::ssize(png), nullptr));
    const GObjectPtr<GdkPixbuf> icon(gdk_pixbuf_new_from_stream(stream.get(), nullptr, nullptr));
    gtk_window_set_icon(window, icon.get());
}

void configure(GtkWindow* window, const WindowConfig& config) {
    gtk_window_set_title(window, config.title.c_str());
    gtk_window_set_default_size(window, config.width, config.height);
    // One positive value is enough to set both: 800 and 0 ask for a least width of 800 and a least
    // height of 0.
    if (config.min_width > 0 || config.min_height > 0) {
        GdkGeometry least{};
        least.min_width = config.min_width;
        least.min_height = config.min_height;
        gtk_window_set_geometry_hints(window, nullptr, &least, GDK_HINT_MIN_SIZE);
    }
    gtk_window_set_position(window, config.center ? GTK_WIN_POS_CENTER : GTK_WIN_POS_NONE);
    gtk_window_set_resizable(window, config.resizable);
    gtk_window_set_deletable(window, config.closable);
    gtk_window_set_focus_on_map(window, config.focus);
    gtk_window_set_accept_focus(window, config.focusable);
    gtk_window_set_decorated(window, config.decorations);
    gtk_window_set_keep_above(window, config.always_on_top);
    gtk_window_set_keep_below(window, config.always_on_bottom);
    gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar);
    if (config.fullscreen)
        gtk_window_fullscreen(window);
    if (config.maximized)
        gtk_window_maximize(window);
    if (config.visible_on_all_workspaces)
        gtk_window_stick(window);
}

}  // namespace

MainWindow::MainWindow(const WindowConfig& config, WebKitWebView* view)
    : window_(retain(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)))),
      box_(retain(GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0)))),
      view_(retain(view)) {
    configure(gtk_window(), config);
    webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(view), config.devtools);
    set_icon(gtk_window(), embedded::window_icon);

    // Packed from the end and expanding, so the page takes whatever height a menu bar leaves.
    gtk_box_pack_end(box(), GTK_WIDGET(view), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(gtk_window()), GTK_WIDGET(box()));
    // The box, not the window: showing the window here would put it on screen before `show`.
    gtk_widget_show_all(GTK_WIDGET(box()));
    gtk_widget_grab_focus(GTK_WIDGET(view));
}

MainWindow::~MainWindow() {
    // GTK holds a reference of its own to a toplevel window, so releasing ours would not close it.
    gtk_widget_destroy(GTK_WIDGET(gtk_window()));
}

void MainWindow::show() {
    gtk_window_present(gtk_window());
}

void MainWindow::hide() {
    gtk_widget_hide(GTK_WIDGET(gtk_window()));
}

void MainWindow::toggle_inspector() {
    WebKitWebInspector* const inspector = webkit_web_view_get_inspector(web_view());
    // The inspector has a view only while it is open.
    if (webkit_web_inspector_get_web_view(inspector))
        webkit_web_inspector_close(inspector);
    else
        webkit_web_inspector_show(inspector);
}

}  // namespace kvaro
