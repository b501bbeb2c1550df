// The least that a WebKitGTK program can be, in a window of Kvaro's size.

#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    auto* const window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    auto* const view = webkit_web_view_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), R"(<nav aria-label="Views"></nav>)", nullptr);
    gtk_widget_show_all(window);
    gtk_main();
}
