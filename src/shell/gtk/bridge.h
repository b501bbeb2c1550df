#pragma once

#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

#include "shell/backend.h"
#include "shell/gtk/object.h"
#include "shell/gtk/outbox.h"

namespace kvaro {

/// Carries the page's commands to the back end, and what is in the outbox to the page. bridge.js is its other end.
///
/// Every frame can post to a message handler, and WebKit does not say which one did. So a message counts only with
/// this launch's token, which nothing but the script in our own page's top frame is given.
class Bridge {
public:
    /// Make it before `view` loads the page.
    Bridge(WebKitWebView* view, Backend& backend, Outbox& outbox);
    ~Bridge();

private:
    void inject(const std::string& script);
    void invoke(std::string_view message);

    Backend& backend_;
    Outbox& outbox_;
    GObjectPtr<WebKitUserContentManager> content_;
    std::string token_;
};

}  // namespace kvaro
