#include "context/config.h"
#include "shell/gtk/main_window.h"
#include "shell/gtk/plugins/geometry.h"
#include "shell/gtk/plugins/main_thread_command.h"
#include "shell/gtk/plugins/plugins.h"

namespace kvaro {
namespace {

struct Monitor {
    std::optional<std::string> name;
    Position position;
    Size size;
    int scale_factor = 1;

    static constexpr auto fields() {
        return std::tuple{Field{"name", &Monitor::name}, Field{"position", &Monitor::position},
                          Field{"size", &Monitor::size}, Field{"scaleFactor", &Monitor::scale_factor}};
    }
};

GtkWidget* widget(MainWindow& window) {
    return GTK_WIDGET(window.gtk_window());
}

/// A window that has never been shown has no surface until it is asked for one.
GdkWindow* surface(MainWindow& window) {
    gtk_widget_realize(widget(window));
    return gtk_widget_get_window(widget(window));
}

std::vector<std::string> labels() {
    return {std::string(main_window_label)};
}

template <auto query>
bool has_property(MainWindow& window) {
    return query(window.gtk_window());
}

template <GdkWindowState state>
bool has_state(MainWindow& window) {
    return (gdk_window_get_state(surface(window)) & state) != 0;
}

bool is_visible(MainWindow& window) {
    return gtk_widget_get_visible(widget(window));
}

bool is_enabled(MainWindow& window) {
    return gtk_widget_is_sensitive(widget(window));
}

/// GTK has no switch for this: window managers offer it for every ordinary window.
bool is_minimizable(MainWindow& window) {
    return gtk_window_get_type_hint(window.gtk_window()) == GDK_WINDOW_TYPE_HINT_NORMAL;
}

std::string title(MainWindow& window) {
    const char* text = gtk_window_get_title(window.gtk_window());
    return text ? text : "";
}

/// Judged by the text colour, since a theme can be dark by name, by preference or by nature.
std::string theme(MainWindow& window) {
    GtkStyleContext* style = gtk_widget_get_style_context(widget(window));
    GdkRGBA text{};
    gtk_style_context_get_color(style, gtk_style_context_get_state(style), &text);
    return (text.red + text.green + text.blue) / 3 > 0.5 ? "dark" : "light";
}

int scale_factor(MainWindow& window) {
    return gtk_widget_get_scale_factor(widget(window));
}

Position inner_position(MainWindow& window) {
    Position origin;
    gdk_window_get_origin(surface(window), &origin.x, &origin.y);
    Position inset;  // Of the content, where GTK draws the frame itself.
    gtk_widget_translate_coordinates(GTK_WIDGET(window.box()), widget(window), 0, 0, &inset.x, &inset.y);
    return {origin.x + inset.x, origin.y + inset.y};
}

Size inner_size(MainWindow& window) {
    Size size;
    gtk_window_get_size(window.gtk_window(), &size.width, &size.height);
    return size;
}

GdkRectangle frame(MainWindow& window) {
    GdkRectangle area{};
    gdk_window_get_frame_extents(surface(window), &area);
    return area;
}

Position outer_position(MainWindow& window) {
    const GdkRectangle area = frame(window);
    return {area.x, area.y};
}

Size outer_size(MainWindow& window) {
    const GdkRectangle area = frame(window);
    return {area.width, area.height};
}

void toggle_maximize(MainWindow& window) {
    if (gtk_window_is_maximized(window.gtk_window()))
        gtk_window_unmaximize(window.gtk_window());
    else
        gtk_window_maximize(window.gtk_window());
}

Result<Position> cursor_position() {
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
    if (!pointer)
        return fail("There is no pointing device");
    Position position;
    gdk_device_get_position(pointer, nullptr, &position.x, &position.y);
    return position;
}

std::optional<Monitor> describe(GdkMonitor* monitor) {
    if (!monitor)
        return std::nullopt;
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    const char* model = gdk_monitor_get_model(monitor);
    return Monitor{.name = model ? std::optional<std::string>(model) : std::nullopt,
                   .position = {area.x, area.y},
                   .size = {area.width, area.height},
                   .scale_factor = gdk_monitor_get_scale_factor(monitor)};
}

std::vector<Monitor> available_monitors() {
    std::vector<Monitor> monitors;
    for (int index = 0; auto monitor = describe(gdk_display_get_monitor(gdk_display_get_default(), index)); ++index)
        monitors.push_back(std::move(*monitor));
    return monitors;
}

std::optional<Monitor> primary_monitor() {
    GdkMonitor* chosen = gdk_display_get_primary_monitor(gdk_display_get_default());
    return describe(chosen ? chosen : gdk_display_get_monitor(gdk_display_get_default(), 0));
}

std::optional<Monitor> current_monitor(MainWindow& window) {
    return describe(gdk_display_get_monitor_at_window(gdk_display_get_default(), surface(window)));
}

/// GDK's own lookup gives the nearest monitor for a point that is on none.
std::optional<Monitor> monitor_from_point(int x, int y) {
    for (const Monitor& monitor : available_monitors()) {
        const auto [left, top] = monitor.position;
        if (x >= left && x < left + monitor.size.width && y >= top && y < top + monitor.size.height)
            return monitor;
    }
    return std::nullopt;
}

Position webview_position(MainWindow& window) {
    Position position;
    gtk_widget_translate_coordinates(GTK_WIDGET(window.web_view()), GTK_WIDGET(window.box()), 0, 0, &position.x,
                                     &position.y);
    return position;
}

Size webview_size(MainWindow& window) {
    GtkWidget* view = GTK_WIDGET(window.web_view());
    return {gtk_widget_get_allocated_width(view), gtk_widget_get_allocated_height(view)};
}

void toggle_devtools(MainWindow& window) {
    window.toggle_inspector();
}

}  // namespace

void add_window_plugin(Dispatcher& commands) {
    commands.async("plugin:window|available_monitors", on_main<available_monitors>);
    commands.async("plugin:window|current_monitor", on_main<current_monitor>);
    commands.async("plugin:window|cursor_position", on_main<cursor_position>);
    commands.async("plugin:window|get_all_windows", labels);
    commands.async("plugin:window|inner_position", on_main<inner_position>);
    commands.async("plugin:window|inner_size", on_main<inner_size>);
    commands.async("plugin:window|internal_toggle_maximize", on_main<toggle_maximize>);
    commands.async("plugin:window|is_always_on_top", on_main<has_state<GDK_WINDOW_STATE_ABOVE>>);
    commands.async("plugin:window|is_closable", on_main<has_property<gtk_window_get_deletable>>);
    commands.async("plugin:window|is_decorated", on_main<has_property<gtk_window_get_decorated>>);
    commands.async("plugin:window|is_enabled", on_main<is_enabled>);
    commands.async("plugin:window|is_focused", on_main<has_property<gtk_window_is_active>>);
    commands.async("plugin:window|is_fullscreen", on_main<has_state<GDK_WINDOW_STATE_FULLSCREEN>>);
    commands.async("plugin:window|is_maximizable", on_main<has_property<gtk_window_get_resizable>>);
    commands.async("plugin:window|is_maximized", on_main<has_property<gtk_window_is_maximized>>);
    commands.async("plugin:window|is_minimizable", on_main<is_minimizable>);
    commands.async("plugin:window|is_minimized", on_main<has_state<GDK_WINDOW_STATE_ICONIFIED>>);
    commands.async("plugin:window|is_resizable", on_main<has_property<gtk_window_get_resizable>>);
    commands.async("plugin:window|is_visible", on_main<is_visible>);
    commands.async("plugin:window|monitor_from_point", on_main<monitor_from_point>, {"x", "y"});
    commands.async("plugin:window|outer_position", on_main<outer_position>);
    commands.async("plugin:window|outer_size", on_main<outer_size>);
    commands.async("plugin:window|primary_monitor", on_main<primary_monitor>);
    commands.async("plugin:window|scale_factor", on_main<scale_factor>);
    commands.async("plugin:window|theme", on_main<theme>);
    commands.async("plugin:window|title", on_main<title>);
}

void add_webview_plugin(Dispatcher& commands) {
    commands.async("plugin:webview|get_all_webviews", labels);
    commands.async("plugin:webview|internal_toggle_devtools", on_main<toggle_devtools>);
    commands.async("plugin:webview|webview_position", on_main<webview_position>);
    commands.async("plugin:webview|webview_size", on_main<webview_size>);
}

}  // namespace kvaro
