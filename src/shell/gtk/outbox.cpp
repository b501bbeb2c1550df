#include "shell/gtk/outbox.h"

#include <iterator>

#include "base/text.h"
#include "shell/gtk/main_thread.h"

#ifdef KVARO_TEST_HOOKS
#include "platform/folders.h"
#endif

namespace kvaro {
namespace {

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
    add("event", name, payload);
}

void Outbox::add_reply(std::string_view call_id, const Reply& reply) {
    if (reply)
        add("resolve", call_id, *reply);
    else
        add("reject", call_id, json::to_text(reply.error().text));
}

void Outbox::await_batch(WebKitScriptMessageReply* request, uint64_t received) {
    // The page has given up on it and asks anew.
    answer("[]");
    while (!unreceived_.empty() && unreceived_.front().number <= received)
        unreceived_.pop_front();
    request_.reset(webkit_script_message_reply_ref(request));
    flush();
}

void Outbox::dismiss() {
    // The one answer that is no list of batches; see bridge.js. What the page did not receive was for it alone.
    answer("null");
    unreceived_.clear();
}

void Outbox::close() {
    request_.reset();
}

void Outbox::add(std::string_view kind, std::string_view key, std::string_view value) {
    const std::scoped_lock lock(mutex_);
    const bool is_first = next_.empty();
    fmt::format_to(std::back_inserter(next_), R"({}["{}",{},{}])", is_first ? '[' : ',', kind, json::to_text(key),
                   value);
    if (is_first)
        post_to_main_thread([this] { flush(); });
}

void Outbox::flush() {
    if (!request_)
        return;
    std::string items;
    {
        const std::scoped_lock lock(mutex_);
        items.swap(next_);
    }
    if (!items.empty()) {
        items += ']';
        // One bad byte would cost the page the whole batch.
        if (!is_valid_utf8(items))
            items = to_valid_utf8(items);
        unreceived_.push_back({++last_number_, std::move(items)});
    }
    if (unreceived_.empty())
        return;

    std::string text = "[";
    for (const auto& [number, batch_items] : unreceived_)
        fmt::format_to(std::back_inserter(text), "{}[{},{}]", text.size() == 1 ? "" : ",", number, batch_items);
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
