#pragma once

#include <condition_variable>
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
///
/// Both sides of the bridge hold bounded memory whatever the back end emits: an answer holds about `most_answered`
/// bytes of batches, and the next is sent once the page has dealt with it, so no answer is built from the whole
/// backlog; and once `most_held` bytes wait, an event waits too, on its thread, until the page has taken some. So an
/// agent that writes faster than the page reads is held back as a slow terminal holds it back, and nothing is lost.
class Outbox {
public:
    /// What may wait for the page before events do: a few seconds of what the page can take, and little beside the
    /// window's own memory.
    static constexpr size_t most_held = 4 << 20;
    /// What an answer carries, beyond its first batch: the page parses it at once, and holds it while dealing with it.
    static constexpr size_t most_answered = 1 << 20;

    /// For any thread. Waits, up to a second, while too much waits for the page, unless called on the main thread,
    /// which the page needs to take it, or the thread's waits are interrupted. Never drops the event.
    void add_event(std::string_view name, std::string_view payload);
    /// Never waits: the page asked for it.
    void add_reply(std::string_view call_id, const Reply& reply);

    /// Answers `request` as soon as there is something that the page has not received, which is everything after
    /// batch `received`. A request that still waits is answered with nothing. For the main thread, like the rest below.
    void await_batch(WebKitScriptMessageReply* request, uint64_t received);

    /// Tells the page whose request waits that it has gone, so that it stops asking: what follows is for the next
    /// page, which asks anew.
    void dismiss();

    /// Lets go of the page's request, while the view that made it is still there. Later batches are kept unsent, and
    /// events no longer wait.
    void close();

private:
    struct Batch {
        uint64_t number;
        std::string items;  // A JSON array.
    };

    enum class Waits { No, ForRoom };

    void add(std::string_view kind, std::string_view key, std::string_view value, Waits waits);
    void flush();
    void answer(std::string_view text);
    void forget_received(uint64_t received);

    std::mutex mutex_;
    std::condition_variable_any has_room_;
    /// JSON arrays that lack their closing bracket, each about `most_answered` bytes at most, and never empty.
    std::deque<std::string> next_;
    /// In `next_` and `unreceived_`.
    size_t held_ = 0;
    bool is_closed_ = false;

    std::deque<Batch> unreceived_;
    uint64_t last_number_ = 0;
    Owned<WebKitScriptMessageReply, webkit_script_message_reply_unref> request_;
#ifdef KVARO_TEST_HOOKS
    // Answers that are held back for ever, as if they had been lost on the way.
    std::deque<Owned<WebKitScriptMessageReply, webkit_script_message_reply_unref>> lost_;
#endif
};

}  // namespace kvaro
