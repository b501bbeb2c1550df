#include "shell/gtk/color_scheme.h"

#include <string_view>

#include <gtk/gtk.h>

#include "shell/gtk/object.h"

namespace kvaro {
namespace {

using Variant = Owned<GVariant, g_variant_unref>;

constexpr const char* portal = "org.freedesktop.portal.Desktop";
constexpr const char* portal_path = "/org/freedesktop/portal/desktop";
constexpr const char* portal_settings = "org.freedesktop.portal.Settings";
constexpr const char* appearance = "org.freedesktop.appearance";
constexpr std::string_view color_scheme = "color-scheme";
constexpr guint32 no_preference = 0;
constexpr guint32 prefers_dark = 1;

void apply(Variant scheme) {
    // Portals differ in how many times they box the value.
    while (g_variant_is_of_type(scheme.get(), G_VARIANT_TYPE_VARIANT))
        scheme.reset(g_variant_get_variant(scheme.get()));
    if (!g_variant_is_of_type(scheme.get(), G_VARIANT_TYPE_UINT32))
        return;

    constexpr const char* property = "gtk-application-prefer-dark-theme";
    GtkSettings* const settings = gtk_settings_get_default();
    if (const guint32 preference = g_variant_get_uint32(scheme.get()); preference == no_preference)
        gtk_settings_reset_property(settings, property);
    else
        g_object_set(settings, property, gboolean{preference == prefers_dark}, nullptr);
}

void on_setting_changed(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* change, void*) {
    if (!g_variant_is_of_type(change, G_VARIANT_TYPE("(ssv)")))
        return;
    const Variant key(g_variant_get_child_value(change, 1));
    if (g_variant_get_string(key.get(), nullptr) == color_scheme)
        apply(Variant(g_variant_get_child_value(change, 2)));
}

void on_setting_read(GObject* bus, GAsyncResult* result, void*) {
    if (const Variant reply{g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr)})
        apply(Variant(g_variant_get_child_value(reply.get(), 0)));
}

void on_bus(GObject*, GAsyncResult* result, void*) {
    // The connection is kept for as long as the program runs, and the subscription with it.
    GDBusConnection* const bus = g_bus_get_finish(result, nullptr);
    if (!bus)
        return;
    g_dbus_connection_signal_subscribe(bus, portal, portal_settings, "SettingChanged", portal_path, appearance,
                                       G_DBUS_SIGNAL_FLAGS_NONE, on_setting_changed, nullptr, nullptr);
    g_dbus_connection_call(bus, portal, portal_path, portal_settings, "Read",
                           g_variant_new("(ss)", appearance, color_scheme.data()), G_VARIANT_TYPE("(v)"),
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_setting_read, nullptr);
}

}  // namespace

void follow_system_color_scheme() {
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, nullptr);
}

}  // namespace kvaro
