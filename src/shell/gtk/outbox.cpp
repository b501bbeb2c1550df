#include "shell/gtk/outbox.h"

#include <iterator>

#include "base/text.h"
#include "shell/gtk/main_thread.h"

namespace kvaro {

void Outbox::add_event(std::string_view name, std::string_view payload) {
    add("event", name, payload);
}

void Outbox::add_reply(std::string_view call_id, const Reply& reply) {
    if (reply)
        add("resolve", call_id, *reply);
    else
        add("reject", call_id, json::to_text(reply.error().text));
}

void Outbox::await_batch(WebKitScriptMessageReply* request) {
    request_.reset(webkit_script_message_reply_ref(request));
    flush();
}

void Outbox::dismiss() {
    // The one reply that is no batch; see bridge.js.
    if (request_)
        webkit_script_message_reply_return_error_message(request_.get(), "null");
    request_.reset();
}

void Outbox::close() {
    request_.reset();
}

void Outbox::add(std::string_view kind, std::string_view key, std::string_view value) {
    const std::scoped_lock lock(mutex_);
    const bool is_first = batch_.empty();
    fmt::format_to(std::back_inserter(batch_), R"({}["{}",{},{}])", is_first ? '[' : ',', kind, json::to_text(key),
                   value);
    if (is_first)
        post_to_main_thread([this] { flush(); });
}

void Outbox::flush() {
    if (!request_)
        return;
    std::string batch;
    {
        const std::scoped_lock lock(mutex_);
        batch.swap(batch_);
    }
    if (batch.empty())
        return;
    batch += ']';
    // One bad byte would cost the page the whole batch.
    if (!is_valid_utf8(batch))
        batch = to_valid_utf8(batch);

    // As the reply's error, the one form that is plain text. A value has to be made in a script engine of this
    // process, and WebKit tears its own engines down after ten idle seconds: one that held our reply, or that lived
    // beside an engine of ours, then crashes inside that teardown. JSON text holds no NUL.
    webkit_script_message_reply_return_error_message(request_.get(), batch.c_str());
    request_.reset();
}

}  // namespace kvaro
