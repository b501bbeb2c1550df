#include "shell/gtk/navigation.h"

#include "base/log.h"
#include "context/origin.h"
#include "shell/gtk/object.h"
#include "shell/plugins/opener.h"

namespace kvaro {
namespace {

std::string target_of(WebKitNavigationAction* action) {
    return webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
}

void hand_to_browser(WebKitNavigationAction* action, App& app) {
    if (!webkit_navigation_action_is_user_gesture(action))
        return;
    app.tasks().spawn([&app, url = target_of(action)] {
        if (const auto opened = open_allowed_url(app, url); !opened)
            log_error("[Kvaro] Failed to open a link: {}", opened.error());
    });
}

/// WebKit does not say which frame wants to navigate, so all are held to the rule of the top one. That is also what
/// keeps a local HTML or SVG file from ever becoming a document. Inline frames are no exception: even a sandboxed
/// one would inherit our page's right to load local files.
gboolean decide(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, App* app) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return FALSE;
    WebKitNavigationAction* const action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));

    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_local_url(target_of(action))) {
        webkit_policy_decision_use(decision);
    } else {
        hand_to_browser(action, *app);
        webkit_policy_decision_ignore(decision);
    }
    return TRUE;
}

GtkWidget* refuse_window(WebKitWebView*, WebKitNavigationAction* action, App* app) {
    hand_to_browser(action, *app);
    return nullptr;
}

}  // namespace

void confine_to_own_page(WebKitWebView* view, App& app) {
    connect(view, "decide-policy", decide, &app);
    connect(view, "create", refuse_window, &app);
}

}  // namespace kvaro
