#pragma once

#include <optional>
#include <set>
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
///
/// Nor does it say which document did, and one that has been loaded again goes on running its promises' callbacks:
/// its requests for batches would take those of the new page. So each message names its document as well. A document
/// says when it leaves, and one that speaks for the first time takes the place of the one before, which may not have
/// been able to say so. One that has gone never counts again.
class Bridge {
public:
    /// Make it before `view` loads the page.
    Bridge(WebKitWebView* view, Backend& backend, Outbox& outbox);
    ~Bridge();

private:
    void inject(const std::string& script);
    void invoke(std::string_view message);
    void receive(std::string_view message, WebKitScriptMessageReply* request);
    void leave(std::string_view message);
    void drop(std::string_view message);

    /// The document that sent a message with our token, if the message counts.
    std::optional<std::string_view> admit(std::string_view message);
    void end_page();

    Backend& backend_;
    Outbox& outbox_;
    GObjectPtr<WebKitWebView> view_;
    GObjectPtr<WebKitUserContentManager> content_;
    std::string token_;
    std::string page_;  // Empty until a document speaks, and after it has gone.
    std::set<std::string, std::less<>> gone_pages_;
};

}  // namespace kvaro
