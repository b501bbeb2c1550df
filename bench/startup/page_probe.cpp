// A GTK module that runs PROBE_SCRIPT in its program's page and prints the outcome, then PROBE_THEN if it is set, which
// leaves time between the two for what is done from outside, such as keys typed at the desktop. So Kvaro and a
// baseline are watched in the same way, as they ship, and with no automation to slow them.

#include <webkit2/webkit2.h>

namespace {

void run(WebKitWebView* view, const char* script);

void report(GObject* view, GAsyncResult* result, void* data) {
    g_autoptr(GError) error = nullptr;
    g_autoptr(JSCValue) value =
        webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
    g_autofree char* text = value ? jsc_value_to_string(value) : g_strdup(error->message);
    g_print("probe %s %s\n", value ? "returned" : "failed", text);
    if (value && data)
        run(WEBKIT_WEB_VIEW(view), static_cast<const char*>(data));
}

void run(WebKitWebView* view, const char* script) {
    const char* next = script == g_getenv("PROBE_SCRIPT") ? g_getenv("PROBE_THEN") : nullptr;
    webkit_web_view_call_async_javascript_function(view, script, -1, nullptr, nullptr, nullptr, nullptr, report,
                                                   const_cast<char*>(next));
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, void* /*data*/) {
    if (event == WEBKIT_LOAD_FINISHED)
        run(view, g_getenv("PROBE_SCRIPT"));
}

gboolean on_parent_set(GSignalInvocationHint* /*hint*/, guint /*count*/, const GValue* arguments, void* /*data*/) {
    auto* const widget = g_value_get_object(arguments);
    if (!WEBKIT_IS_WEB_VIEW(widget))
        return G_SOURCE_CONTINUE;
    g_signal_connect(widget, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    return G_SOURCE_REMOVE;
}

}  // namespace

extern "C" void gtk_module_init(int* /*argc*/, char*** /*argv*/) {
    g_type_class_ref(GTK_TYPE_WIDGET);
    g_signal_add_emission_hook(g_signal_lookup("parent-set", GTK_TYPE_WIDGET), 0, on_parent_set, nullptr, nullptr);
}
