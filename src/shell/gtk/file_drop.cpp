/*
 * Turns a drop of local files into an event with their paths and the drop's position. The URIs
 * arrive in one signal and the drop in another, so the drag context itself carries them between
 * the two handlers, and a drag that ends without a drop frees them with it.
 */
#include "shell/gtk/file_drop.h"

#include "base/text.h"
#include "shell/gtk/object.h"

namespace kvaro {
namespace {

constexpr const char* uris_key = "kvaro-dragged-uris";

Json::Array local_paths(char** uris) {
    Json::Array paths;
    for (; uris && *uris; ++uris) {
        // A URI that names no local file gives null. A path that is not UTF-8 is left out, as JSON
        // cannot carry it.
        if (const GText path{g_filename_from_uri(*uris, nullptr, nullptr)}; path && is_valid_utf8(path.get()))
            paths.emplace_back(path.get());
    }
    return paths;
}

/// WebKit asks for a drag's data as soon as it enters the view, so it is here before the drop.
void remember_uris(GtkWidget*, GdkDragContext* drag, int, int, GtkSelectionData* data, guint, guint, void*) {
    if (char** const uris = gtk_selection_data_get_uris(data)) {
        g_object_set_data_full(G_OBJECT(drag), uris_key, static_cast<void*>(uris),
                               [](void* kept) { g_strfreev(static_cast<char**>(kept)); });
    }
}

gboolean take_drop(GtkWidget*, GdkDragContext* drag, int x, int y, guint time, App* app) {
    const Owned<char*, g_strfreev> uris(static_cast<char**>(g_object_steal_data(G_OBJECT(drag), uris_key)));
    Json::Array paths = local_paths(uris.get());
    // Dragged text or a web link leaves no paths, so WebKit's own handling goes on.
    if (paths.empty())
        return GDK_EVENT_PROPAGATE;
    app->emit("shell:files-dropped", Json(Json::Object{{"paths", std::move(paths)}, {"x", x}, {"y", y}}));
    gtk_drag_finish(drag, TRUE, FALSE, time);
    return GDK_EVENT_STOP;
}

}  // namespace

void report_dropped_files(WebKitWebView* view, App& app) {
    connect(view, "drag-data-received", remember_uris);
    connect(view, "drag-drop", take_drop, &app);
}

}  // namespace kvaro
