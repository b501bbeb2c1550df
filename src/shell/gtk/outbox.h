#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

#include "app/dispatcher.h"
#include "shell/gtk/object.h"

namespace kvaro {

/// Replies and events on their way to the page, in the order in which any thread added them.
///
/// The page asks for more when it has dealt with the last batch, so a burst takes a few messages, not one each.
/// A batch is sent as plain text, so that no script value of ours outlives a turn of the main loop; see flush.
class Outbox {
public:
    /// For any thread.
    void add_event(std::string_view name, std::string_view payload);
    void add_reply(std::string_view call_id, const Reply& reply);

    /// Answers `request` as soon as there is something to send. For the main thread, like the rest below.
    void await_batch(WebKitScriptMessageReply* request);

    /// Tells the page whose request waits that it has gone, so that it stops asking: what follows is for the next
    /// page, which asks anew.
    void dismiss();

    /// Lets go of the page's request, while the view that made it is still there. Later batches are kept unsent.
    void close();

private:
    void add(std::string_view kind, std::string_view key, std::string_view value);
    void flush();

    std::mutex mutex_;
    std::string batch_;  // A JSON array that lacks its closing bracket, or nothing.

    Owned<WebKitScriptMessageReply, webkit_script_message_reply_unref> request_;
};

}  // namespace kvaro
