#pragma once

#include <cstdint>
#include <deque>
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
///
/// A reply of WebKit's can be lost, as when the process runs short of descriptors, and the page would then wait for
/// ever. So batches are numbered, each request names the last batch that the page received, and a batch is kept, and
/// sent again, until a request shows that it arrived. The page asks again when an answer is late.
class Outbox {
public:
    /// For any thread.
    void add_event(std::string_view name, std::string_view payload);
    void add_reply(std::string_view call_id, const Reply& reply);

    /// Answers `request` as soon as there is something that the page has not received, which is everything after
    /// batch `received`. A request that still waits is answered with nothing. For the main thread, like the rest below.
    void await_batch(WebKitScriptMessageReply* request, uint64_t received);

    /// Tells the page whose request waits that it has gone, so that it stops asking: what follows is for the next
    /// page, which asks anew.
    void dismiss();

    /// Lets go of the page's request, while the view that made it is still there. Later batches are kept unsent.
    void close();

private:
    struct Batch {
        uint64_t number;
        std::string items;  // A JSON array.
    };

    void add(std::string_view kind, std::string_view key, std::string_view value);
    void flush();
    void answer(std::string_view text);

    std::mutex mutex_;
    std::string next_;  // A JSON array that lacks its closing bracket, or nothing.

    std::deque<Batch> unreceived_;
    uint64_t last_number_ = 0;
    Owned<WebKitScriptMessageReply, webkit_script_message_reply_unref> request_;
#ifdef KVARO_TEST_HOOKS
    // Answers that are held back for ever, as if they had been lost on the way.
    std::deque<Owned<WebKitScriptMessageReply, webkit_script_message_reply_unref>> lost_;
#endif
};

}  // namespace kvaro
