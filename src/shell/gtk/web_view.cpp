#include "shell/gtk/web_view.h"

#include "app/identity.h"
#include "base/log.h"
#include "context/origin.h"
#include "platform/paths.h"

namespace kvaro {
namespace {

// A page that dies while loading must not keep the machine busy.
constexpr guint reload_delay_ms = 500;

GObjectPtr<WebKitWebContext> create_context(const std::string& data_dir) {
    const GObjectPtr<WebKitWebsiteDataManager> data(
        webkit_website_data_manager_new("base-data-directory", data_dir.c_str(), "base-cache-directory",
                                        platform::join_path(data_dir, "cache").c_str(), nullptr));
    GObjectPtr<WebKitWebContext> context(webkit_web_context_new_with_website_data_manager(data.get()));
    // One local page gains nothing from a browser's caches.
    webkit_web_context_set_cache_model(context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    return context;
}

void offer_to_automation(WebKitWebContext*, WebKitAutomationSession* session, WebKitWebView* view) {
    const Owned<WebKitApplicationInfo, webkit_application_info_unref> info(webkit_application_info_new());
    webkit_application_info_set_name(info.get(), product_name.data());
    webkit_automation_session_set_application_info(session, info.get());
    connect(session, "create-web-view", [](WebKitAutomationSession*, WebKitWebView* ours) { return ours; }, view);
}

void reload_soon(WebKitWebView* view, WebKitWebProcessTerminationReason, void*) {
    log_error("[Kvaro] The page's process has ended; loading the page again");
    const auto reload = [](void* ours) -> gboolean {
        load_own_page(WEBKIT_WEB_VIEW(ours));
        return G_SOURCE_REMOVE;
    };
    g_timeout_add_full(G_PRIORITY_DEFAULT, reload_delay_ms, reload, g_object_ref(view), g_object_unref);
}

}  // namespace

GObjectPtr<WebKitWebView> create_web_view(const std::string& data_dir, Automation automation) {
    const gboolean is_automated = automation == Automation::Allowed;
    const auto context = create_context(data_dir);
    auto view = retain(WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(),
                                                    "is-controlled-by-automation", is_automated, nullptr)));
    WebKitSettings* const settings = webkit_web_view_get_settings(view.get());
    // Our schemes are local, and a local page is otherwise foreign even to its own blobs, such as a pasted image.
    webkit_settings_set_allow_file_access_from_file_urls(settings, TRUE);
    connect(view.get(), "web-process-terminated", reload_soon);
    if (is_automated) {
        connect(context.get(), "automation-started", offer_to_automation, view.get());
        webkit_web_context_set_automation_allowed(context.get(), TRUE);
    }
    return view;
}

void load_own_page(WebKitWebView* view) {
    webkit_web_view_load_uri(view, page_url.data());
}

}  // namespace kvaro
