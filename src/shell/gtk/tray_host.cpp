#include "shell/gtk/tray_host.h"

#include <memory>

#include <gio/gio.h>

#include "base/log.h"
#include "shell/gtk/object.h"

namespace kvaro {
namespace {

constexpr auto watcher_name = "org.kde.StatusNotifierWatcher";
constexpr auto watcher_path = "/StatusNotifierWatcher";
/// A watcher that does not answer in this time counts as none, so that closing never seems to hang.
constexpr int answer_time_ms = 500;

using Answer = std::move_only_function<void(bool found)>;
using Variant = Owned<GVariant, g_variant_unref>;

void take_answer(GObject* bus, GAsyncResult* result, void* data) {
    const std::unique_ptr<Answer> answer(static_cast<Answer*>(data));
    GError* error = nullptr;
    const Variant reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error));
    if (!reply) {
        log_info("[Kvaro] The desktop shows no tray icons: {}", fail_with(error).error());
        return (*answer)(false);
    }
    GVariant* value = nullptr;
    g_variant_get(reply.get(), "(v)", &value);
    const Variant owned(value);
    const bool found = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
    if (!found)
        log_info("[Kvaro] The desktop shows no tray icons: no host has registered with the {}", watcher_name);
    (*answer)(found);
}

void ask_watcher(GObject*, GAsyncResult* result, void* data) {
    std::unique_ptr<Answer> answer(static_cast<Answer*>(data));
    GError* error = nullptr;
    const GObjectPtr<GDBusConnection> bus(g_bus_get_finish(result, &error));
    if (!bus) {
        log_info("[Kvaro] The desktop shows no tray icons: no session bus ({})", fail_with(error).error());
        return (*answer)(false);
    }
    g_dbus_connection_call(bus.get(), watcher_name, watcher_path, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", watcher_name, "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, answer_time_ms, nullptr, take_answer, answer.release());
}

}  // namespace

void find_tray_host(std::move_only_function<void(bool found)> answer) {
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, ask_watcher, new Answer(std::move(answer)));
}

}  // namespace kvaro
