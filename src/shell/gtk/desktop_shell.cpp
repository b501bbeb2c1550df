#include "shell/gtk/desktop_shell.h"

#include <csignal>

#include <glib-unix.h>

#include "base/log.h"
#include "embedded/window_icon.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "shell/gtk/color_scheme.h"
#include "shell/gtk/file_drop.h"
#include "shell/gtk/main_thread.h"
#include "shell/gtk/navigation.h"
#include "shell/gtk/plugins/plugins.h"
#include "shell/gtk/schemes.h"
#include "shell/gtk/tray_host.h"
#include "shell/gtk/web_view.h"
#include "shell/plugins/events.h"

namespace kvaro {
namespace {

// The page may have to wait for keys still on their way and save more than once. Leaving takes well under half a second
// more, so Quit stays under two seconds.
constexpr guint time_to_save_edits_ms = 1500;

/// For windows that set no icon of their own, such as dialogs. GTK keeps pointing at the pixels.
void set_default_icon(const IconPixels& icon) {
    const GObjectPtr<GdkPixbuf> image(gdk_pixbuf_new_from_data(reinterpret_cast<const guchar*>(icon.rgba.data()),
                                                               GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height,
                                                               icon.width * 4, nullptr, nullptr));
    gtk_window_set_default_icon(image.get());
}

MainWindow& create_main_window(Backend& backend, const std::string& data_dir) {
    const WindowConfig& config = backend.context().config.main_window;
    const auto automation =
        platform::environment_variable("KVARO_AUTOMATION") == "1" ? Automation::Allowed : Automation::Refused;
    const auto view = create_web_view(platform::join_path(data_dir, "webview"), automation);
    serve_schemes(view.get(), backend);
    confine_to_own_page(view.get(), backend.app());
    if (config.drag_drop_enabled)
        report_dropped_files(view.get(), backend.app());
    return backend.app().manage<MainWindow>(config, view.get());
}

bool is_inspector_key(const GdkEventKey& key) {
    return (key.state & gtk_accelerator_get_default_mod_mask()) == (GDK_CONTROL_MASK | GDK_SHIFT_MASK) &&
           gdk_keyval_to_lower(key.keyval) == GDK_KEY_i;
}

gboolean leave_event_loop(void*) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

}  // namespace

DesktopShell::DesktopShell(Deployment deployment, std::string data_dir)
    : data_dir_(std::move(data_dir)),
      backend_(std::move(deployment), std::bind_front(&Outbox::add_event, &outbox_),
               [this] { post_to_main_thread([this] { quit(); }); }),
      window_(create_main_window(backend_, data_dir_)),
      bridge_(window_.web_view(), backend_, outbox_) {
    set_default_icon(backend_.context().default_window_icon);
    add_window_plugins(backend_.commands());
    watch_window();
    watch_signals();
}

void DesktopShell::run(const CommandLine& command_line) {
    // The page's process starts while we set up; its commands wait for the event loop.
    load_own_page(window_.web_view());
    follow_system_color_scheme();
    backend_.app_setup(command_line);
    add_tray();
    if (backend_.context().config.main_window.visible)
        window_.show();
    gtk_main();

    outbox_.close();
    window_.hide();
    gdk_display_flush(gdk_display_get_default());
}

void DesktopShell::on_second_start(const std::vector<std::string>& arguments) {
    post_to_main_thread([this, arguments] {
        if (const auto command_line = parse_command_line(arguments))
            backend_.on_second_instance(*command_line);
        window_.show();
    });
}

void DesktopShell::watch_window() {
    const auto on_close = [](GtkWidget*, GdkEvent*, DesktopShell* self) -> gboolean {
        self->close_window();
        return GDK_EVENT_STOP;
    };
    const auto on_key = [](GtkWidget*, GdkEventKey* key, MainWindow* window) -> gboolean {
        if (!is_inspector_key(*key))
            return GDK_EVENT_PROPAGATE;
        window->toggle_inspector();
        return GDK_EVENT_STOP;
    };
    // The view's own handler comes after this one, and gives each press to the page.
    const auto on_key_to_page = [](GtkWidget*, GdkEventKey* key, KeyCount* sent) -> gboolean {
        sent->add(*key);
        return GDK_EVENT_PROPAGATE;
    };
    connect(window_.gtk_window(), "delete-event", on_close, this);
    connect(window_.gtk_window(), "key-press-event", on_key, &window_);
    const auto on_load = [](WebKitWebView*, WebKitLoadEvent event, KeyCount* sent) {
        if (event == WEBKIT_LOAD_COMMITTED)
            sent->restart();
    };
    connect(GTK_WIDGET(window_.web_view()), "key-press-event", on_key_to_page, &keys_sent_);
    connect(window_.web_view(), "load-changed", on_load, &keys_sent_);
}

void DesktopShell::close_window() {
    find_tray_host([this](bool found) {
        if (found) {
            window_.hide();
            backend_.on_window_closed();
        } else if (backend_.request_quit() == QuitRequest::Quitting) {
            window_.hide();
        }
    });
}

void DesktopShell::ask_to_quit() {
    if (backend_.request_quit() == QuitRequest::Asking)
        window_.show();
}

void DesktopShell::watch_signals() {
    const auto on_signal = [](void* self) -> gboolean {
        static_cast<DesktopShell*>(self)->quit();
        return G_SOURCE_CONTINUE;
    };
    for (const int signal : {SIGINT, SIGTERM})
        g_unix_signal_add(signal, on_signal, this);
}

void DesktopShell::add_tray() {
    backend_.app().tasks().spawn([this] {
        const std::string icon_path = platform::join_path(data_dir_, "tray-icon.png");
        if (platform::read_file(icon_path) != embedded::window_icon) {
            if (const auto saved = platform::save_file(icon_path, embedded::window_icon); !saved)
                log_error("[Kvaro] Failed to write the tray icon: {}", saved.error());
        }
        post_to_main_thread(
            [this, icon_path] { tray_.emplace(icon_path, [this] { window_.show(); }, [this] { ask_to_quit(); }); });
    });
}

void DesktopShell::quit() {
    if (std::exchange(is_quitting_, true))
        return;
    // Keys that the desktop has sent are the user's last words, but a signal or the tray's Quit comes by another road
    // and can overtake them: first each is taken from the display, then the page is told how many it was given, since
    // the view hands them on one at a time, each after the page has dealt with the one before.
    gdk_display_sync(gdk_display_get_default());
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
    App& app = backend_.app();
    app.state<PageEvents>().on_page_emit("page:ready-to-quit", [] { post_to_main_thread(gtk_main_quit); });
    app.emit("shell:quitting", Json(Json::Object{{"keysSent", Json(static_cast<double>(keys_sent_.count()))}}));
    g_timeout_add(time_to_save_edits_ms, leave_event_loop, nullptr);
}

}  // namespace kvaro
