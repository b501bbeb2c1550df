#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/gtk/object.h"

namespace kvaro {

struct WindowConfig;

/// The window "main", a shared state. Any thread may hold it, but only the main thread may use it.
class MainWindow {
public:
    /// The window stays hidden until `show`.
    MainWindow(const WindowConfig& config, WebKitWebView* view);
    ~MainWindow();

    GtkWindow* gtk_window() const { return window_.get(); }
    WebKitWebView* web_view() const { return view_.get(); }
    /// The vertical box that holds the web view; a menu bar goes in at position 0.
    GtkBox* box() const { return box_.get(); }

    /// Also brings it to the front and focuses it.
    void show();
    void hide();
    void toggle_inspector();

private:
    GObjectPtr<GtkWindow> window_;
    GObjectPtr<GtkBox> box_;
    GObjectPtr<WebKitWebView> view_;
};

}  // namespace kvaro
