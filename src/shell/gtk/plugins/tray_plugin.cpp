/*
 * Commands that let the page create, change and remove tray icons. `Trays` maps the page's ids to
 * `Tray` objects, each owning an icon file and an indicator and sharing ownership of its menu.
 * `create` enters a tray only once all its parts exist, and the setters then look it up by id.
 * Erasing it from the map ends the indicator and deletes the file. The handlers run on the main
 * thread, so the map needs no lock.
 */
#include <map>

#include "base/ids.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "shell/gtk/indicator.h"
#include "shell/gtk/plugins/main_thread_command.h"
#include "shell/gtk/plugins/menu_entry.h"
#include "shell/gtk/plugins/plugins.h"
#include "shell/plugins/resources.h"

namespace kvaro {
namespace {

/// The desktop takes an icon only as a file, and reads it again only under a new name.
class IconFile {
public:
    // Writes the image as a PNG under a random name, in the chosen folder or else in a private
    // temporary one. The returned object owns the file and deletes it at its end.
    static Result<IconFile> create(GdkPixbuf* image, const std::optional<std::string>& chosen_folder) {
        char* png = nullptr;
        gsize size = 0;
        if (GError* error = nullptr; !gdk_pixbuf_save_to_buffer(image, &png, &size, "png", &error, nullptr))
            return fail_with(error);
        const GText owned(png);
        const std::string folder = chosen_folder ? *chosen_folder : TRY(platform::private_temp_folder("kvaro-tray"));
        std::string path = platform::join_path(folder, random_uuid() + ".png");
        TRY(platform::create_new_file(path, {png, size}, platform::Access::Private), "Failed to write the icon: {}");
        return IconFile(std::move(path));
    }

    // Leaves the other path empty, which tells its destructor that there is no file to delete. A
    // plain string move does not promise that.
    IconFile(IconFile&& other) noexcept : path_(std::exchange(other.path_, {})) {}
    // The old file passes to `other` and is deleted when that one is destroyed.
    IconFile& operator=(IconFile&& other) noexcept {
        path_.swap(other.path_);
        return *this;
    }
    ~IconFile() {
        if (!path_.empty())
            std::ignore = platform::remove_file(path_);
    }

    const std::string& path() const { return path_; }

private:
    explicit IconFile(std::string path) : path_(std::move(path)) {}

    std::string path_;
};

// Members are destroyed from last to first, so the indicator goes before the menu it shows and the
// icon file it was given. Keep that order.
struct Tray {
    IconFile icon;
    MenuEntry::Pointer menu;
    Indicator indicator;
    std::optional<std::string> icon_folder;
};

/// The page's trays, by id. Kvaro's own is not among them, so the page cannot take away the way back to the window.
struct Trays {
    std::map<std::string, Tray> by_id;

    // The pointer stays valid while other trays come and go, because map nodes don't move, but not
    // after this id is erased.
    Result<Tray*> find(const std::string& id) {
        if (const auto found = by_id.find(id); found != by_id.end())
            return &found->second;
        return fail("Tray not found: {}", id);
    }
};

Result<IconFile> write_icon(ResourceTable& resources, ResourceId icon, const std::optional<std::string>& folder) {
    const auto image = TRY(resources.get<GdkPixbuf>(icon));
    return IconFile::create(image.get(), folder);
}

Result<void> create(Trays& trays, ResourceTable& resources, const std::string& id, ResourceId icon, ResourceId menu) {
    if (trays.by_id.contains(id))
        return fail("Tray already exists: {}", id);
    // The menu is checked before the icon is written. If a later step fails, `file` deletes what
    // was written.
    auto entry = TRY(resources.get<MenuEntry>(menu));
    GtkMenu* dropdown = TRY(entry->dropdown());
    IconFile file = TRY(write_icon(resources, icon, std::nullopt));
    // Takes the path while `file` still has it, since the next line moves it away. The indicator
    // gets a random id, not the page's.
    Indicator indicator(random_uuid(), file.path(), dropdown);
    trays.by_id.emplace(id, Tray{std::move(file), std::move(entry), std::move(indicator)});
    return {};
}

// An unknown id gives a JSON null, not a failure, so the page can ask whether a tray exists.
Json describe(Trays& trays, const std::string& id) {
    const auto tray = trays.find(id);
    if (!tray)
        return nullptr;
    const Indicator& indicator = (*tray)->indicator;
    // The indicator may return null for a text that was not set, which becomes an empty string.
    const auto text = [](const char* given) { return given ? given : ""; };
    return Json::Object{{"title", text(indicator.label())},
                        {"tooltip", text(indicator.tooltip())},
                        {"visible", indicator.is_visible()}};
}

bool remove_tray(Trays& trays, const std::string& id) {
    return trays.by_id.erase(id) != 0;
}

Result<void> set_icon(Trays& trays, ResourceTable& resources, const std::string& id, ResourceId icon) {
    Tray* tray = TRY(trays.find(id));
    // If writing fails, the assignment is not reached and the tray keeps its old icon.
    tray->icon = TRY(write_icon(resources, icon, tray->icon_folder));
    tray->indicator.set_icon(tray->icon.path());
    return {};
}

Result<void> set_icon_folder(Trays& trays, const std::string& id, const std::optional<std::string>& path) {
    if (path && !(platform::is_absolute(*path) && platform::is_directory(*path)))
        return fail("Not the absolute path of a folder: {}", *path);
    // Takes effect at the next `set_icon`; the present file stays where it is. Without a path,
    // icons go to the private temporary folder again.
    TRY(trays.find(id))->icon_folder = path;
    return {};
}

Result<void> set_menu(Trays& trays, ResourceTable& resources, const std::string& id, ResourceId menu) {
    Tray* tray = TRY(trays.find(id));
    auto entry = TRY(resources.get<MenuEntry>(menu));
    // The indicator moves to the new menu before the old entry is let go, so it is not left with a
    // menu that is gone.
    tray->indicator.set_menu(TRY(entry->dropdown()));
    tray->menu = std::move(entry);
    return {};
}

// One handler for the properties that are just passed on; `setter` is the `Indicator` method to
// call.
template <class Value, auto setter>
Result<void> set(Trays& trays, const std::string& id, const Value& value) {
    Tray* tray = TRY(trays.find(id));
    (tray->indicator.*setter)(value);
    return {};
}

}  // namespace

void add_tray_plugin(Dispatcher& commands) {
    commands.app().manage<Trays>();
    commands.sync("plugin:tray|get_by_id", on_main<describe>, {"id"});
    commands.sync("plugin:tray|new", on_main<create>, {"id", "icon", "menu"});
    commands.sync("plugin:tray|remove_by_id", on_main<remove_tray>, {"id"});
    commands.sync("plugin:tray|set_icon", on_main<set_icon>, {"id", "icon"});
    commands.sync("plugin:tray|set_icon_as_template", not_on_linux);
    commands.sync("plugin:tray|set_menu", on_main<set_menu>, {"id", "menu"});
    commands.sync("plugin:tray|set_show_menu_on_left_click", not_on_linux);
    commands.sync("plugin:tray|set_temp_dir_path", on_main<set_icon_folder>, {"id", "path"});
    commands.sync("plugin:tray|set_title", on_main<set<std::string, &Indicator::set_label>>, {"id", "title"});
    commands.sync("plugin:tray|set_tooltip", on_main<set<std::string, &Indicator::set_tooltip>>, {"id", "tooltip"});
    commands.sync("plugin:tray|set_visible", on_main<set<bool, &Indicator::set_visible>>, {"id", "visible"});
}

}  // namespace kvaro
