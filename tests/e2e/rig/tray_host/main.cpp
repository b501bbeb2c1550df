// A stand-in for a desktop that shows tray icons: a StatusNotifierWatcher on the session bus, with a host registered
// as a panel would. It prints "ready" once it owns its name, then "item " and the service of each icon that registers.
//
// As the user would, a test picks an entry of an icon's menu by its label:
//
//     gdbus call --session --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher
//         --method org.kvaro.TestTray.Pick Quit

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gio/gio.h>
#include <glib-unix.h>

namespace {

constexpr auto watcher_name = "org.kde.StatusNotifierWatcher";

// GDBus checks incoming calls against this description and refuses unknown methods and wrong
// argument types itself, so the handlers below can unpack arguments without checking them.
constexpr auto introspection = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
  <interface name="org.kvaro.TestTray">
    <method name="Pick"><arg name="label" type="s" direction="in"/></method>
  </interface>
</node>)";

/// Where an icon is on the bus.
struct Item {
    // A well-known bus name, or the unique name of the connection that registered the icon.
    std::string service;
    std::string path;
};

// In order of registration, which is the order in which menus are searched. The handlers that use
// it all run in the main loop's thread, so it needs no lock.
std::vector<Item> items;

using Variant = std::unique_ptr<GVariant, decltype(&g_variant_unref)>;

// Waits up to 5000 milliseconds for the answer. On failure the result is null and `error` is set.
// The call takes over `arguments` when they come fresh from g_variant_new, so callers do not
// release them.
Variant call(GDBusConnection* bus, const Item& item, const char* interface, const char* method, GVariant* arguments,
             GError** error) {
    return {g_dbus_connection_call_sync(bus, item.service.c_str(), item.path.c_str(), interface, method, arguments,
                                        nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, error),
            g_variant_unref};
}

/// The id of the entry with `label` among the children of a menu's layout, (ia{sv}av).
std::optional<int> find_entry(GVariant* layout, const std::string& label) {
    // The layout is a triple of id, properties and children, so the children are at index 2. Each
    // g_variant_get_child_value gives a reference of its own, which has to be released.
    GVariant* children = g_variant_get_child_value(layout, 2);
    std::optional<int> found;
    for (gsize index = 0; !found && index < g_variant_n_children(children); ++index) {
        GVariant* boxed = g_variant_get_child_value(children, index);
        // Children are of type av, so each one is wrapped in a variant that must be opened before
        // its id can be read.
        GVariant* child = g_variant_get_variant(boxed);
        int id = 0;
        const char* text = nullptr;
        g_variant_get_child(child, 0, "i", &id);
        GVariant* properties = g_variant_get_child_value(child, 1);
        // An entry's own label is tried before its submenu, and the loop stops at the first match,
        // so of two equal labels the first in depth-first order wins. With "&s" the text still
        // belongs to `properties`, so it is compared before that is released.
        if (g_variant_lookup(properties, "label", "&s", &text) && text == label)
            found = id;
        else
            found = find_entry(child, label);
        g_variant_unref(properties);
        g_variant_unref(child);
        g_variant_unref(boxed);
    }
    g_variant_unref(children);
    return found;
}

/// Clicks the entry with `label` in the menu of the first icon that has one.
bool pick(GDBusConnection* bus, const std::string& label, GError** error) {
    for (const Item& item : items) {
        // The icon's Menu property holds the object path of its menu, which lives on the same
        // service as the icon.
        const auto menu = call(bus, item, "org.freedesktop.DBus.Properties", "Get",
                               g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Menu"), error);
        // Ends the search at the first icon that fails. Going on could store a second error over
        // the first, which GLib does not allow.
        if (!menu)
            return false;
        GVariant* path = nullptr;
        g_variant_get(menu.get(), "(v)", &path);
        // Copies the path, because the variant that owns the text is released next.
        const Item menu_at{item.service, g_variant_get_string(path, nullptr)};
        g_variant_unref(path);
        // Asks from the root entry, 0, to any depth, -1. The empty list of names stands for all
        // properties, so labels are included.
        const auto layout = call(bus, menu_at, "com.canonical.dbusmenu", "GetLayout",
                                 g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)), error);
        if (!layout)
            return false;
        // The answer starts with a revision number, and the root entry follows at index 1.
        GVariant* root = g_variant_get_child_value(layout.get(), 1);
        const auto id = find_entry(root, label);
        g_variant_unref(root);
        if (id) {
            // Succeeds once the icon's program has answered the event. What the click sets off
            // there may still be under way.
            return call(bus, menu_at, "com.canonical.dbusmenu", "Event",
                        g_variant_new("(isvu)", *id, "clicked", g_variant_new_int32(0), 0u), error) != nullptr;
        }
    }
    // Reached as well when no icon has registered yet.
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "No icon's menu has %s", label.c_str());
    return false;
}

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    // Output to a pipe is buffered in blocks, so without this a test waiting for "ready" or an
    // "item" line would not see it.
    std::fflush(stdout);
}

// Serves both interfaces, whose method names do not clash. Each invocation must be answered
// exactly once: a failed pick returns early with its error, and everything else reaches the empty
// answer at the end. Registering a host needs nothing more, since one is always reported as
// present.
void call_method(GDBusConnection* bus, const char* sender, const char* path, const char* interface, const char* method,
                 GVariant* parameters, GDBusMethodInvocation* invocation, void*) {
    const std::string name = method;
    if (name == "Pick") {
        const char* label = nullptr;
        g_variant_get(parameters, "(&s)", &label);
        // Answering with take_error hands the error over, so it is not freed here.
        if (GError* error = nullptr; !pick(bus, label, &error))
            return g_dbus_method_invocation_take_error(invocation, error);
    } else if (name == "RegisterStatusNotifierItem") {
        // Ayatana gives the path of its icon, and others their bus name.
        const char* service = nullptr;
        g_variant_get(parameters, "(&s)", &service);
        const bool is_path = service[0] == '/';
        // From sender ":1.7", the argument "/org/icon" is stored as service ":1.7" with that path,
        // while "org.example.Icon" is stored as the service with the path "/StatusNotifierItem".
        items.push_back({is_path ? sender : service, is_path ? service : "/StatusNotifierItem"});
        say(std::string("item ") + service);
        g_dbus_connection_emit_signal(bus, nullptr, path, interface, "StatusNotifierItemRegistered",
                                      g_variant_new("(s)", service), nullptr);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

// The new value is handed to GDBus, which releases it. The last case needs no test of the name, as
// only three properties are declared.
GVariant* get_property(GDBusConnection*, const char*, const char*, const char*, const char* name, GError**, void*) {
    const std::string property = name;
    if (property == "IsStatusNotifierHostRegistered")
        return g_variant_new_boolean(TRUE);
    if (property == "ProtocolVersion")
        return g_variant_new_int32(0);
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE_STRING_ARRAY);
    // Service and path are joined without a separator, as in ":1.7/org/icon", because the path
    // brings its own slash.
    for (const Item& item : items)
        g_variant_builder_add(&list, "s", (item.service + item.path).c_str());
    return g_variant_builder_end(&list);
}

// There is no setter, as all the declared properties are read-only.
constexpr GDBusInterfaceVTable watcher{call_method, get_property, nullptr, {}};

// Runs when the bus is connected but before the name is requested, so the objects are in place by
// the time anyone can find the watcher by name.
void serve(GDBusConnection* bus, const char*, void* node) {
    GError* error = nullptr;
    // The array of interfaces ends with a null pointer. Both are registered at the same path.
    for (auto** interface = static_cast<GDBusNodeInfo*>(node)->interfaces; *interface; ++interface) {
        if (!g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", *interface, &watcher, nullptr, nullptr,
                                               &error)) {
            std::fprintf(stderr, "%s\n", error->message);
            std::exit(1);
        }
    }
}

}  // namespace

int main() {
    GError* error = nullptr;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, &error);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    // The second callback runs once the name is owned. The third runs when the name is lost or
    // cannot be had, or when there is no connection to the bus. The node is passed to `serve`, so
    // it has to outlive the loop.
    g_bus_own_name(
        G_BUS_TYPE_SESSION, watcher_name, G_BUS_NAME_OWNER_FLAGS_NONE, serve,
        [](GDBusConnection*, const char*, void*) { say("ready"); },
        [](GDBusConnection*, const char*, void*) {
            std::fprintf(stderr, "Cannot own %s\n", watcher_name);
            std::exit(1);
        },
        node, nullptr);
    // GLib runs this handler from the main loop and not inside the signal, so it may call GLib
    // freely. Quitting the loop lets main return 0 when Child::stop sends SIGTERM.
    g_unix_signal_add(
        SIGTERM,
        [](void* running) {
            g_main_loop_quit(static_cast<GMainLoop*>(running));
            return G_SOURCE_REMOVE;
        },
        loop);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    g_dbus_node_info_unref(node);
}
