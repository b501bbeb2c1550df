/*
 * Builds the catalogue of permissions, sets and default sets of the built-in plug-ins, and
 * resolves a textual reference against it. `build_permission_catalogue` first turns a static
 * command table into allow and deny pairs, then adds what the file and opener plug-ins have beyond
 * such pairs. `expand_permission` only reads the finished catalogue and follows sets recursively
 * down to single permissions. Its results hold views and pointers into the catalogue, which must
 * therefore outlive them and stay unchanged meanwhile.
 */
#include "context/permissions.h"

#include <algorithm>
#include <array>

#include "base/text.h"

namespace kvaro {
namespace {

/// The pair of permissions for each command of a plug-in. Commands are separated by white space.
struct PluginCommands {
    // Becomes the key in the catalogue. It may itself contain a colon, as "core:window" does,
    // which is why references are split at their last colon.
    std::string_view plugin;
    /// Allowed by the default set, in its order.
    std::string_view by_default;
    // These get the same pair of permissions but stay out of the default set, so a reference must
    // name them. A row that leaves this out has an empty list.
    std::string_view others;
};

// A command listed here becomes two permissions, while its place in the row decides only whether
// the default set allows it. Command names keep their underscores here; the identifiers made from
// them have hyphens.
constexpr auto plugin_commands = std::to_array<PluginCommands>({
    {"core:app", "version name shell_version identifier bundle_type register_listener remove_listener",
     "app_hide app_show default_window_icon fetch_data_store_identifiers remove_data_store set_app_theme "
     "set_dock_visibility"},
    {"core:event", "listen unlisten emit emit_to"},
    {"core:image", "new from_bytes from_path rgba size"},
    {"core:menu",
     "new append prepend insert remove remove_at items get popup create_default set_as_app_menu set_as_window_menu "
     "text set_text is_enabled set_enabled set_accelerator set_as_windows_menu_for_nsapp set_as_help_menu_for_nsapp "
     "is_checked set_checked set_icon"},
    {"core:path", "resolve_directory resolve normalize join dirname extname basename is_absolute"},
    {"core:resources", "close"},
    {"core:tray",
     "new get_by_id remove_by_id set_icon set_menu set_tooltip set_title set_visible set_temp_dir_path "
     "set_icon_as_template set_show_menu_on_left_click"},
    {"core:webview", "get_all_webviews webview_position webview_size internal_toggle_devtools",
     "clear_all_browsing_data create_webview create_webview_window print reparent set_webview_auto_resize "
     "set_webview_background_color set_webview_focus set_webview_position set_webview_size set_webview_zoom "
     "webview_close webview_hide webview_show"},
    {"core:window",
     "get_all_windows scale_factor inner_position outer_position inner_size outer_size is_fullscreen is_minimized "
     "is_maximized is_focused is_decorated is_resizable is_maximizable is_minimizable is_closable is_visible "
     "is_enabled title current_monitor primary_monitor monitor_from_point available_monitors cursor_position theme "
     "is_always_on_top internal_toggle_maximize",
     "center close create destroy hide maximize minimize request_user_attention set_always_on_bottom "
     "set_always_on_top set_background_color set_badge_count set_badge_label set_closable set_content_protected "
     "set_cursor_grab set_cursor_icon set_cursor_position set_cursor_visible set_decorations set_effects set_enabled "
     "set_focus set_focusable set_fullscreen set_icon set_ignore_cursor_events set_max_size set_maximizable "
     "set_min_size set_minimizable set_overlay_icon set_position set_progress_bar set_resizable set_shadow "
     "set_simple_fullscreen set_size set_size_constraints set_skip_taskbar set_theme set_title set_title_bar_style "
     "set_visible_on_all_workspaces show start_dragging start_resize_dragging toggle_maximize unmaximize unminimize"},
    {"deep-link", "get_current", "is_registered register unregister"},
    {"dialog", "ask confirm message save open"},
    {"fs", "",
     "copy_file create exists fstat ftruncate lstat mkdir open read read_dir read_file read_text_file "
     "read_text_file_lines read_text_file_lines_next remove rename seek size stat truncate unwatch watch write "
     "write_file write_text_file"},
    {"opener", "open_url reveal_item_in_dir", "open_path"},
    {"shell", "open", "execute kill spawn stdin_write"},
});

/// The file permissions that allow something other than one command of their own name.
constexpr auto fs_groups = std::to_array<std::pair<std::string_view, std::string_view>>({
    {"allow-read-text-file-lines", "read_text_file_lines read_text_file_lines_next"},
    {"allow-write-file", "write_file open write"},
    {"read-all",
     "read_dir read_file read open read_text_file read_text_file_lines read_text_file_lines_next seek stat lstat "
     "fstat exists watch unwatch"},
    {"read-dirs", "read_dir stat lstat fstat exists"},
    {"read-files",
     "read_file read open read_text_file read_text_file_lines read_text_file_lines_next seek stat lstat fstat exists"},
    {"read-meta", "read_dir stat lstat fstat exists size"},
    {"write-all", "mkdir create copy_file remove rename truncate ftruncate write write_file write_text_file"},
    {"write-files", "create copy_file remove rename truncate ftruncate write write_file write_text_file"},
    // The scope names in these two count as commands, to which nothing answers.
    {"create-app-specific-dirs", "mkdir scope-app-index"},
    {"read-app-specific-dirs-recursive",
     "read_dir read_file read_text_file read_text_file_lines read_text_file_lines_next exists scope-app-recursive"},
    {"scope", ""},
    {"deny-webview-data-linux", ""},
    {"deny-webview-data-windows", ""},
});

// Each word yields three scope permissions and six sets in the file plug-in. Words must be
// lower-case ASCII letters only, because `directory_variables` shifts each letter to upper case by
// arithmetic.
constexpr std::string_view directory_words =
    "app appcache appconfig appdata applocaldata applog audio cache config data desktop document download exe font "
    "home localdata log picture public resource runtime temp template video";

// Copies the pieces into strings of their own, since callers store them in the manifest or join
// them to other strings.
std::vector<std::string> words(std::string_view text) {
    const auto views = split_whitespace(text);
    return {views.begin(), views.end()};
}

/// Gives the identifier of the permission that allows the command.
std::string add_pair(PluginManifest& manifest, const std::string& command) {
    // For example, "get_all_windows" gives "allow-get-all-windows" and "deny-get-all-windows",
    // while the command stored inside both keeps its underscores.
    const std::string name = replace_all(command, "_", "-");
    // Replaces the command list of an entry that already exists. Wider lists for the same
    // identifier must therefore be set after this has run.
    manifest.permissions["allow-" + name].allowed_commands = {command};
    manifest.permissions["deny-" + name].denied_commands = {command};
    return "allow-" + name;
}

// Gives the path variables a directory word stands for: "home" becomes "$HOME", but "app" covers
// five application directories at once.
std::vector<std::string> directory_variables(std::string word) {
    if (word == "app")
        return {"$APPCONFIG", "$APPDATA", "$APPLOCALDATA", "$APPCACHE", "$APPLOG"};
    // Valid only for 'a' to 'z', where it maps 'h' to 'H'; a digit or hyphen would turn into some
    // other character.
    std::ranges::transform(word, word.begin(), [](char letter) { return static_cast<char>(letter - 'a' + 'A'); });
    return {'$' + word};
}

void add_directory(PluginManifest& fs, const std::string& word) {
    const std::string direct = "scope-" + word;
    const std::string index = direct + "-index";
    const std::string recursive = direct + "-recursive";

    // Appends rather than assigns, because a word with several variables collects them all under
    // one identifier: "scope-app" ends with ten entries, two for each of its five variables.
    const auto allow = [&](const std::string& scope, const std::string& path) {
        fs.permissions[scope].scope.allow.emplace_back(Json::Object{{"path", path}});
    };
    for (const std::string& variable : directory_variables(word)) {
        allow(index, variable);
        allow(direct, variable);
        allow(direct, variable + "/*");
        allow(recursive, variable);
        allow(recursive, variable + "/**");
    }

    // The scope permissions allow no command, and the command groups carry no path. Each set joins
    // one of both, so "allow-home-read" expands to "read-all" followed by "scope-home".
    const std::string set = "allow-" + word;
    fs.sets[set + "-meta"] = {"read-meta", index};
    fs.sets[set + "-meta-recursive"] = {"read-meta", recursive};
    fs.sets[set + "-read"] = {"read-all", direct};
    fs.sets[set + "-read-recursive"] = {"read-all", recursive};
    fs.sets[set + "-write"] = {"write-all", direct};
    fs.sets[set + "-write-recursive"] = {"write-all", recursive};
}

// Must run after the command pairs exist. "allow-write-file" is then widened from its one command
// to three; in the opposite order `add_pair` would narrow it again.
void complete_fs(PluginManifest& fs) {
    for (const auto& [identifier, commands] : fs_groups)
        fs.permissions[std::string(identifier)].allowed_commands = words(commands);
    for (const std::string& word : words(directory_words))
        add_directory(fs, word);
    fs.sets["deny-default"] = {"deny-webview-data-linux", "deny-webview-data-windows"};
    // Assigning loses nothing, since the table gives this plug-in no default commands. The last
    // member is itself a set, so expanding the default goes one level deeper there.
    fs.default_set = {"create-app-specific-dirs", "read-app-specific-dirs-recursive", "deny-default"};
}

// The default URLs form a permission with a scope and no commands. It joins the default set behind
// the commands that the table has already put there.
void complete_opener(PluginManifest& opener) {
    const std::string identifier = "allow-default-urls";
    for (const char* pattern : {"mailto:*", "tel:*", "http://*", "https://*"})
        opener.permissions[identifier].scope.allow.emplace_back(Json::Object{{"url", pattern}});
    opener.default_set.push_back(identifier);
}

}  // namespace

// The order of steps matters: the table comes first, and the additions for single plug-ins build
// on its entries.
PermissionCatalogue build_permission_catalogue() {
    PermissionCatalogue catalogue;
    for (const auto& [plugin, by_default, others] : plugin_commands) {
        // Creates the manifest on first use. References into a `std::map` stay valid while further
        // entries are added.
        PluginManifest& manifest = catalogue[std::string(plugin)];
        for (const std::string& command : words(by_default))
            manifest.default_set.push_back(add_pair(manifest, command));
        for (const std::string& command : words(others))
            add_pair(manifest, command);
    }
    // "core" has no row in the table and so no permissions of its own. Its default set refers to
    // the defaults of the other manifests, with full references because they lie outside "core".
    for (const std::string& plugin : words("path event window webview app image resources menu tray"))
        catalogue["core"].default_set.push_back("core:" + plugin + ":default");
    complete_fs(catalogue["fs"]);
    complete_opener(catalogue["opener"]);
    return catalogue;
}

// Looks for a single permission first, then a named set, then the default set, and fails on the
// first part it can't find. Nothing removes duplicates: a permission reached through two members
// appears twice. Sets must not contain themselves, directly or through others, or the recursion
// would not end.
Result<std::vector<PluginPermission>> expand_permission(const PermissionCatalogue& catalogue,
                                                        std::string_view reference) {
    // The last colon separates the identifier: "core:window:allow-close" gives plug-in
    // "core:window" and identifier "allow-close". A reference without a colon is refused as an
    // unknown plug-in.
    const size_t colon = reference.rfind(':');
    const auto entry = colon == std::string_view::npos ? catalogue.end() : catalogue.find(reference.substr(0, colon));
    if (entry == catalogue.end())
        return fail("Unknown plug-in in permission {}", reference);
    // Both names refer into the catalogue, so the results don't depend on the text of `reference`,
    // which may be a temporary string in the recursive calls.
    const auto& [plugin, manifest] = *entry;
    const std::string_view identifier = reference.substr(colon + 1);

    if (const auto permission = manifest.permissions.find(identifier); permission != manifest.permissions.end())
        return std::vector{PluginPermission{plugin, &permission->second}};

    // "default" is normally not among the named sets, so a missing set is an error only for other
    // identifiers.
    const auto set = manifest.sets.find(identifier);
    if (set == manifest.sets.end() && identifier != "default")
        return fail("Unknown permission {}", reference);

    std::vector<PluginPermission> permissions;
    // A member without a colon belongs to the same manifest and gets its plug-in's name:
    // "read-meta" within "fs" is looked up as "fs:read-meta". One unknown member fails the whole
    // expansion.
    for (const std::string& member : set == manifest.sets.end() ? manifest.default_set : set->second) {
        const auto expanded = TRY(expand_permission(catalogue, member.contains(':') ? member : plugin + ':' + member));
        permissions.insert(permissions.end(), expanded.begin(), expanded.end());
    }
    return permissions;
}

}  // namespace kvaro
