/*
 * Commands that let the page build menus from `MenuEntry` objects and show them as a popup or as
 * the window's menu bar. An entry goes into the resource table through `hand_out`, and later
 * commands find it again by the resource id in the handle. Picking an entry made by `create` emits
 * "menu:picked" with the entry's own id, which is a different thing from the resource id. The
 * handlers touch GTK widgets, so they are registered through `on_main`.
 */
#include <algorithm>
#include <array>
#include <limits>

#include "base/ids.h"
#include "shell/gtk/main_window.h"
#include "shell/gtk/plugins/main_thread_command.h"
#include "shell/gtk/plugins/menu_entry.h"
#include "shell/gtk/plugins/plugins.h"
#include "shell/plugins/resources.h"

namespace kvaro {
namespace {

using Kind = MenuEntry::Kind;

/// In the order of Kind.
constexpr std::array<std::string_view, 4> kind_names{"menu", "item", "check", "separator"};
// `MenuEntry::insert` cuts this down to the number of children, which appends.
constexpr size_t at_end = std::numeric_limits<size_t>::max();

// Shared state: the menu now laid out as the bar, or null. The pointer keeps that menu alive even
// if the resource table lets go of it.
struct MenuBar {
    MenuEntry::Pointer menu;
};

// What the page gets for an entry. `kind` only views a string, which is fine for the literals in
// `kind_names`.
struct EntryHandle {
    ResourceId rid = 0;
    std::string id;
    std::string_view kind;

    static constexpr auto fields() {
        return std::tuple{Field{"rid", &EntryHandle::rid}, Field{"id", &EntryHandle::id},
                          Field{"kind", &EntryHandle::kind}};
    }
};

// Adds the entry to the table on each call, even if it is there already, and the table then shares
// ownership of it.
EntryHandle hand_out(ResourceTable& resources, const MenuEntry::Pointer& entry) {
    return {resources.add(entry), entry->id(), kind_names[std::to_underlying(entry->kind())]};
}

Result<EntryHandle> create(App& app, ResourceTable& resources, const std::string& kind,
                           const std::optional<std::string>& chosen_id, const std::optional<std::string>& text) {
    // The index of the name is the value of the kind: "check" is at 2, and so is `Kind::Check`.
    const auto* const name = std::ranges::find(kind_names, kind);
    if (name == kind_names.end())
        return fail("Unknown kind of menu item: {}", kind);
    // A chosen id is not checked against other entries. Where two children of a menu share one,
    // `find_item` returns the first.
    const std::string id = chosen_id.value_or(random_uuid());
    // The action keeps its own copy of `id` but only a reference to `app`, which must outlive the
    // entry.
    return hand_out(resources,
                    make_main_thread_shared<MenuEntry>(static_cast<Kind>(name - kind_names.begin()), id,
                                                       text.value_or(""), [&app, id] { app.emit("menu:picked", id); }));
}

// Builds a menu without text that holds one submenu, "Edit". Its lines use the WebKit command name
// as their id and run that command on the web view themselves, so they emit no "menu:picked".
Result<EntryHandle> create_default(ResourceTable& resources, MainWindow& window) {
    static constexpr auto editing_commands = std::to_array<std::pair<const char*, const char*>>({
        {WEBKIT_EDITING_COMMAND_UNDO, "Undo"},
        {WEBKIT_EDITING_COMMAND_REDO, "Redo"},
        {WEBKIT_EDITING_COMMAND_CUT, "Cut"},
        {WEBKIT_EDITING_COMMAND_COPY, "Copy"},
        {WEBKIT_EDITING_COMMAND_PASTE, "Paste"},
        {WEBKIT_EDITING_COMMAND_SELECT_ALL, "Select All"},
    });
    const auto edit = make_main_thread_shared<MenuEntry>(Kind::Menu, "Edit", "Edit");
    for (const auto& [command, text] : editing_commands) {
        // Copies the pointer to the command name, a string literal that outlives the action. The
        // window is held by reference and must outlive it too.
        const auto run = [&window, name = command] {
            webkit_web_view_execute_editing_command(window.web_view(), name);
        };
        TRY(edit->insert(make_main_thread_shared<MenuEntry>(Kind::Item, command, text, run), at_end));
    }
    const auto menu = make_main_thread_shared<MenuEntry>(Kind::Menu, "Default", "");
    TRY(menu->insert(edit, at_end));
    return hand_out(resources, menu);
}

Result<void> insert(ResourceTable& resources, ResourceId rid, ResourceId item, size_t position) {
    const auto menu = TRY(resources.get<MenuEntry>(rid));
    return menu->insert(TRY(resources.get<MenuEntry>(item)), position);
}

// Fixes the position at compile time, so that append and prepend can be commands of their own
// without a "position" key.
template <size_t position>
Result<void> insert_at(ResourceTable& resources, ResourceId rid, ResourceId item) {
    return insert(resources, rid, item, position);
}

Result<void> remove_item(ResourceTable& resources, ResourceId rid, ResourceId item) {
    const auto menu = TRY(resources.get<MenuEntry>(rid));
    const auto child = TRY(resources.get<MenuEntry>(item));
    // Entries are compared by pointer, so it doesn't matter which resource id led to the child. If
    // it is missing from a menu of three, the search ends at index 3, and `remove_at` returns null
    // for that.
    if (!menu->remove_at(std::ranges::find(menu->children(), child) - menu->children().begin()))
        return fail("{} is not in {}", child->id(), menu->id());
    return {};
}

Result<std::optional<EntryHandle>> remove_at(ResourceTable& resources, ResourceId rid, size_t position) {
    if (const auto child = TRY(resources.get<MenuEntry>(rid))->remove_at(position))
        return hand_out(resources, child);
    return std::nullopt;
}

Result<std::vector<EntryHandle>> items(ResourceTable& resources, ResourceId rid) {
    const auto menu = TRY(resources.get<MenuEntry>(rid));
    std::vector<EntryHandle> handles;
    // Each child is added to the table again, so listing five lines makes five more additions.
    for (const auto& child : menu->children())
        handles.push_back(hand_out(resources, child));
    return handles;
}

Result<std::optional<EntryHandle>> find_item(ResourceTable& resources, ResourceId rid, const std::string& id) {
    const auto menu = TRY(resources.get<MenuEntry>(rid));
    // Looks at direct children only, not inside submenus.
    if (const auto child = std::ranges::find(menu->children(), id, &MenuEntry::id); child != menu->children().end())
        return hand_out(resources, *child);
    return std::nullopt;
}

Result<void> popup(ResourceTable& resources, MainWindow& window, ResourceId rid, int x, int y) {
    const auto entry = TRY(resources.get<MenuEntry>(rid));
    GtkMenu* menu = TRY(entry->dropdown());
    GtkWidget* page = GTK_WIDGET(window.web_view());
    // The menu is placed relative to the page's GDK window, which has to be on screen for that.
    if (!gtk_widget_get_mapped(page))
        return fail("The window is hidden");

    // GTK wants the event that asked for the menu, but that one went to the page.
    const Owned<GdkEvent, gdk_event_free> trigger(gdk_event_new(GDK_NOTHING));
    // Freeing the event drops a reference to its window, so the event is given one of its own.
    trigger->any.window = retain(gtk_widget_get_window(page)).release();
    gdk_event_set_device(trigger.get(), gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    // `x` and `y` count from the top left corner of the page's window. With north-west for both
    // anchors, the menu's top left corner goes to that point, unless GTK has to move it to fit the
    // screen.
    const GdkRectangle point{x, y, 1, 1};
    gtk_menu_popup_at_rect(menu, trigger->any.window, &point, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST,
                           trigger.get());
    return {};
}

Result<void> set_as_bar(ResourceTable& resources, MainWindow& window, MenuBar& bar, std::optional<ResourceId> rid) {
    const MenuEntry::Pointer menu = rid ? TRY(resources.get<MenuEntry>(*rid)) : nullptr;
    // Checked before the old bar is hidden, so a refused menu leaves the bar as it was. The
    // current bar menu skips the check because `dropdown` fails while it is shown; it is hidden
    // and laid out again below.
    if (menu && menu != bar.menu)
        TRY(menu->dropdown());
    if (bar.menu)
        bar.menu->hide_bar();
    bar.menu = menu;
    if (menu)
        menu->show_as_bar(window.box());
    return {};
}

Result<std::string> text(ResourceTable& resources, ResourceId rid) {
    const auto entry = TRY(resources.get<MenuEntry>(rid));
    return gtk_label_get_text(entry->label());
}

Result<void> set_text(ResourceTable& resources, ResourceId rid, const std::string& text) {
    const auto entry = TRY(resources.get<MenuEntry>(rid));
    gtk_label_set_text(entry->label(), text.c_str());
    return {};
}

// Reports the entry's own flag. An enabled entry inside a disabled menu still counts as enabled.
Result<bool> is_enabled(ResourceTable& resources, ResourceId rid) {
    const auto entry = TRY(resources.get<MenuEntry>(rid));
    return gtk_widget_get_sensitive(entry->widget()) != 0;
}

Result<void> set_enabled(ResourceTable& resources, ResourceId rid, bool enabled) {
    const auto entry = TRY(resources.get<MenuEntry>(rid));
    gtk_widget_set_sensitive(entry->widget(), enabled);
    return {};
}

Result<bool> is_checked(ResourceTable& resources, ResourceId rid) {
    return TRY(resources.get<MenuEntry>(rid))->is_checked();
}

Result<void> set_checked(ResourceTable& resources, ResourceId rid, bool checked) {
    return TRY(resources.get<MenuEntry>(rid))->set_checked(checked);
}

// No icon id means no icon. The entry shows a scaled copy, so the image resource may be released
// afterwards.
Result<void> set_icon(ResourceTable& resources, ResourceId rid, std::optional<ResourceId> icon) {
    const auto image = icon ? TRY(resources.get<GdkPixbuf>(*icon)) : nullptr;
    TRY(resources.get<MenuEntry>(rid))->set_icon(image.get());
    return {};
}

// Creates a group only if the window has none. Later calls find that group again, which
// `MenuEntry::set_accelerator` relies on to remove the old accelerator.
GtkAccelGroup* accelerators_of(GtkWindow* window) {
    if (!gtk_accel_groups_from_object(G_OBJECT(window)))
        gtk_window_add_accel_group(window, GObjectPtr<GtkAccelGroup>(gtk_accel_group_new()).get());
    return GTK_ACCEL_GROUP(gtk_accel_groups_from_object(G_OBJECT(window))->data);
}

Result<void> set_accelerator(ResourceTable& resources, MainWindow& window, ResourceId rid,
                             const std::optional<std::string>& accelerator) {
    const auto entry = TRY(resources.get<MenuEntry>(rid));
    return entry->set_accelerator(accelerators_of(window.gtk_window()), accelerator.value_or(""));
}

}  // namespace

void add_menu_plugin(Dispatcher& commands) {
    commands.app().manage<MenuBar>();
    // The keys stand in the order of the handler's last parameters; the shared states before them
    // have no key.
    commands.sync("plugin:menu|append", on_main<insert_at<at_end>>, {"rid", "item"});
    commands.sync("plugin:menu|create_default", on_main<create_default>);
    commands.sync("plugin:menu|get", on_main<find_item>, {"rid", "id"});
    commands.sync("plugin:menu|insert", on_main<insert>, {"rid", "item", "position"});
    commands.sync("plugin:menu|is_checked", on_main<is_checked>, {"rid"});
    commands.sync("plugin:menu|is_enabled", on_main<is_enabled>, {"rid"});
    commands.sync("plugin:menu|items", on_main<items>, {"rid"});
    commands.sync("plugin:menu|new", on_main<create>, {"kind", "id", "text"});
    commands.sync("plugin:menu|popup", on_main<popup>, {"rid", "x", "y"});
    commands.sync("plugin:menu|prepend", on_main<insert_at<0>>, {"rid", "item"});
    commands.sync("plugin:menu|remove", on_main<remove_item>, {"rid", "item"});
    commands.sync("plugin:menu|remove_at", on_main<remove_at>, {"rid", "position"});
    commands.sync("plugin:menu|set_accelerator", on_main<set_accelerator>, {"rid", "accelerator"});
    commands.sync("plugin:menu|set_as_app_menu", on_main<set_as_bar>, {"rid"});
    commands.sync("plugin:menu|set_as_help_menu_for_nsapp", not_on_linux);
    // Shares its handler and `MenuBar` with "set_as_app_menu", so whichever is called last decides
    // the one bar.
    commands.sync("plugin:menu|set_as_window_menu", on_main<set_as_bar>, {"rid"});
    commands.sync("plugin:menu|set_as_windows_menu_for_nsapp", not_on_linux);
    commands.sync("plugin:menu|set_checked", on_main<set_checked>, {"rid", "checked"});
    commands.sync("plugin:menu|set_enabled", on_main<set_enabled>, {"rid", "enabled"});
    commands.sync("plugin:menu|set_icon", on_main<set_icon>, {"rid", "icon"});
    commands.sync("plugin:menu|set_text", on_main<set_text>, {"rid", "text"});
    commands.sync("plugin:menu|text", on_main<text>, {"rid"});
}

}  // namespace kvaro
