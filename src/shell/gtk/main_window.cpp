#include "shell/gtk/main_window.h"

#include "context/config.h"
#include "embedded/window_icon.h"

namespace kvaro {
namespace {

void set_icon(GtkWindow* window, std::string_view png) {
    const GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_data(png.data(), std::ssize(png), nullptr));
    const GObjectPtr<GdkPixbuf> icon(gdk_pixbuf_new_from_stream(stream.get(), nullptr, nullptr));
    gtk_window_set_icon(window, icon.get());
}

}  // namespace

MainWindow::MainWindow(const WindowConfig& config, WebKitWebView* view)
    : window_(retain(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)))),
      box_(retain(GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0)))),
      view_(retain(view)) {
    gtk_window_set_title(gtk_window(), config.title.c_str());
    gtk_window_set_default_size(gtk_window(), config.width, config.height);
    set_icon(gtk_window(), embedded::window_icon);

    gtk_box_pack_end(box(), GTK_WIDGET(view), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(gtk_window()), GTK_WIDGET(box()));
    gtk_widget_show_all(GTK_WIDGET(box()));
    gtk_widget_grab_focus(GTK_WIDGET(view));
}

MainWindow::~MainWindow() {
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
    if (webkit_web_inspector_get_web_view(inspector))
        webkit_web_inspector_close(inspector);
    else
        webkit_web_inspector_show(inspector);
}

}  // namespace kvaro
