#include "shell/gtk/outbox.h"

#include <chrono>
#include <iterator>
#include <tuple>

#include "base/text.h"
#include "shell/gtk/main_thread.h"

#ifdef KVARO_TEST_HOOKS
#include "platform/folders.h"
#endif

namespace kvaro {
namespace {

constexpr std::chrono::seconds longest_wait_for_room(1);

#ifdef KVARO_TEST_HOOKS
/// Whether to lose this answer: the first two that hold the text of KVARO_LOSE_ANSWERS_WITH are, so that the one sent
/// again is lost as well.
bool is_to_be_lost(std::string_view answer) {
    static const std::string chosen = platform::environment_variable("KVARO_LOSE_ANSWERS_WITH").value_or("");
    static int lost = 0;
    if (chosen.empty() || lost == 2 || !answer.contains(chosen))
        return false;
    ++lost;
    return true;
}
#endif

}  // namespace

void Outbox::add_event(std::string_view name, std::string_view payload) {
    add("event", name, payload, g_main_context_is_owner(nullptr) ? Waits::No : Waits::ForRoom);
}

void Outbox::add_reply(std::string_view call_id, const Reply& reply) {
    if (reply)
        add("resolve", call_id, *reply, Waits::No);
    else
        add("reject", call_id, json::to_text(reply.error().text), Waits::No);
}

void Outbox::await_batch(WebKitScriptMessageReply* request, uint64_t received) {
    // The page has given up on it and asks anew.
    answer("[]");
    forget_received(received);
    request_.reset(webkit_script_message_reply_ref(request));
    flush();
}

void Outbox::dismiss() {
    // The one answer that is no list of batches; see bridge.js. What the page did not receive was for it alone.
    answer("null");
    forget_received(last_number_);
}

void Outbox::close() {
    request_.reset();
    const std::scoped_lock lock(mutex_);
    is_closed_ = true;
    has_room_.notify_all();
}

void Outbox::forget_received(uint64_t received) {
    size_t forgotten = 0;
    while (!unreceived_.empty() && unreceived_.front().number <= received) {
        forgotten += unreceived_.front().items.size();
        unreceived_.pop_front();
    }
    if (forgotten == 0)
        return;
    const std::scoped_lock lock(mutex_);
    held_ -= forgotten;
    has_room_.notify_all();
}

void Outbox::add(std::string_view kind, std::string_view key, std::string_view value, Waits waits) {
    std::unique_lock lock(mutex_);
    // Not for ever: a thread that holds what the main thread needs would stop the window. Past that, or once its
    // waits are interrupted, it adds all the same: what ends a task, such as a meeting's end, is often what it tells
    // the page. So what waits grows by an event a second at most while the page takes nothing.
    if (waits == Waits::ForRoom) {
        std::ignore = has_room_.wait_for(lock, current_stop_token(), longest_wait_for_room,
                                         [&] { return held_ < most_held || is_closed_; });
    }
    const bool is_first = next_.empty();
    if (is_first || next_.back().size() >= most_answered)
        next_.emplace_back();
    std::string& items = next_.back();
    const size_t before = items.size();
    fmt::format_to(std::back_inserter(items), R"({}["{}",{},{}])", items.empty() ? '[' : ',', kind, json::to_text(key),
                   value);
    held_ += items.size() - before;
    if (is_first)
        post_to_main_thread([this] { flush(); });
}

void Outbox::flush() {
    if (!request_)
        return;
    std::deque<std::string> closed;
    {
        const std::scoped_lock lock(mutex_);
        closed.swap(next_);
    }
    size_t added = 0;
    size_t before = 0;
    for (std::string& items : closed) {
        before += items.size();
        items += ']';
        // One bad byte would cost the page the whole batch.
        if (!is_valid_utf8(items))
            items = to_valid_utf8(items);
        added += items.size();
        unreceived_.push_back({++last_number_, std::move(items)});
    }
    if (added != before) {
        const std::scoped_lock lock(mutex_);
        held_ = held_ + added - before;
    }
    if (unreceived_.empty())
        return;

    // The first batches only: the page asks for the rest once it has dealt with them.
    std::string text = "[";
    for (const auto& [number, batch_items] : unreceived_) {
        if (text.size() > 1 && text.size() + batch_items.size() > most_answered)
            break;
        fmt::format_to(std::back_inserter(text), "{}[{},{}]", text.size() == 1 ? "" : ",", number, batch_items);
    }
    text += ']';
#ifdef KVARO_TEST_HOOKS
    if (is_to_be_lost(text)) {
        lost_.push_back(std::move(request_));
        return;
    }
#endif
    answer(text);
}

void Outbox::answer(std::string_view text) {
    if (!request_)
        return;
    // As the reply's error, the one form that is plain text. A value has to be made in a script engine of this
    // process, and WebKit tears its own engines down after ten idle seconds: one that held our reply, or that lived
    // beside an engine of ours, then crashes inside that teardown. JSON text holds no NUL.
    webkit_script_message_reply_return_error_message(request_.get(), std::string(text).c_str());
    request_.reset();
}

}  // namespace kvaro
