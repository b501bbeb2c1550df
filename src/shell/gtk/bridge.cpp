#include "shell/gtk/bridge.h"

#include <array>
#include <utility>

#include "base/ids.h"
#include "base/text.h"
#include "context/origin.h"
#include "embedded/bridge_script.h"

namespace kvaro {
namespace {

constexpr const char* invoke_handler = "kvaroInvoke";
constexpr const char* receive_handler = "kvaroReceive";
constexpr const char* leave_handler = "kvaroLeave";
constexpr const char* drop_handler = "kvaroDrop";

struct Call {
    std::string command;
    Json args;

    static constexpr std::string_view record_name = "Call";
    static constexpr auto fields() { return std::tuple{Field{"command", &Call::command}, Field{"args", &Call::args}}; }
};

GText text_of(JSCValue* message) {
    return GText(jsc_value_is_string(message) ? jsc_value_to_string(message) : g_strdup(""));
}

}  // namespace

Bridge::Bridge(WebKitWebView* view, Backend& backend, Outbox& outbox)
    : backend_(backend),
      outbox_(outbox),
      view_(retain(view)),
      content_(retain(webkit_web_view_get_user_content_manager(view))),
      token_(random_uuid()) {
    const auto on_message = [](WebKitUserContentManager*, WebKitJavascriptResult* message, Bridge* self) {
        self->invoke(text_of(webkit_javascript_result_get_js_value(message)).get());
    };
    const auto on_leave = [](WebKitUserContentManager*, WebKitJavascriptResult* message, Bridge* self) {
        self->leave(text_of(webkit_javascript_result_get_js_value(message)).get());
    };
    const auto on_drop = [](WebKitUserContentManager*, WebKitJavascriptResult* message, Bridge* self) {
        self->drop(text_of(webkit_javascript_result_get_js_value(message)).get());
    };
    const auto on_receive = [](WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* request,
                               Bridge* self) -> gboolean {
        self->receive(text_of(message).get(), request);
        return TRUE;
    };
    // The view loads the page anew a little later; see web_view.h.
    const auto on_process_end = [](WebKitWebView*, WebKitWebProcessTerminationReason, Bridge* self) {
        self->end_page();
    };
    connect(content_.get(), fmt::format("script-message-received::{}", invoke_handler).c_str(), on_message, this);
    connect(content_.get(), fmt::format("script-message-received::{}", leave_handler).c_str(), on_leave, this);
    connect(content_.get(), fmt::format("script-message-received::{}", drop_handler).c_str(), on_drop, this);
    connect(content_.get(), "script-message-with-reply-received", on_receive, this);
    connect(view, "web-process-terminated", on_process_end, this);
    webkit_user_content_manager_register_script_message_handler(content_.get(), invoke_handler);
    webkit_user_content_manager_register_script_message_handler(content_.get(), leave_handler);
    webkit_user_content_manager_register_script_message_handler(content_.get(), drop_handler);
    webkit_user_content_manager_register_script_message_handler_with_reply(content_.get(), receive_handler, nullptr);

    inject(fmt::format("({})({});", embedded::bridge_script, json::to_text(token_)));
    for (const std::string_view script : backend.context().page_scripts)
        inject(std::string(script));
}

Bridge::~Bridge() {
    g_signal_handlers_disconnect_by_data(content_.get(), this);
    g_signal_handlers_disconnect_by_data(view_.get(), this);
}

void Bridge::inject(const std::string& script) {
    const std::string own_pages = fmt::format("{}/*", page_origin);
    const std::array<const char*, 2> allowed{own_pages.c_str(), nullptr};
    const Owned<WebKitUserScript, webkit_user_script_unref> user_script(
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed.data(), nullptr));
    webkit_user_content_manager_add_script(content_.get(), user_script.get());
}

/// Every message begins "<token> <document>".
std::optional<std::string_view> Bridge::admit(std::string_view message) {
    const auto trusted = strip_prefix(message, token_ + ' ');
    if (!trusted)
        return std::nullopt;
    const std::string_view page = trusted->substr(0, trusted->find(' '));
    if (page.empty() || gone_pages_.contains(page))
        return std::nullopt;
    if (page != page_) {
        end_page();
        page_ = page;
    }
    return trusted;
}

void Bridge::end_page() {
    if (page_.empty())
        return;
    gone_pages_.insert(std::exchange(page_, {}));
    outbox_.dismiss();
    backend_.on_page_gone();
}

/// A message reads "<token> <document> <call id> <JSON>". The id stands apart so that JSON which we cannot read gets an
/// answer.
void Bridge::invoke(std::string_view message) {
    const auto admitted = admit(message);
    const auto page_and_rest = admitted ? split_once(*admitted, ' ') : std::nullopt;
    const auto id_and_call = page_and_rest ? split_once(page_and_rest->second, ' ') : std::nullopt;
    if (!id_and_call)
        return;

    auto respond = [&outbox = outbox_, id = std::string(id_and_call->first)](const Reply& reply) {
        outbox.add_reply(id, reply);
    };
    auto call = json::parse<Call>(id_and_call->second);
    if (!call)
        return respond(fail("Invalid request: {}", call.error()));
    backend_.handle({.command = std::move(call->command),
                     .arguments = std::move(call->args),
                     .call = std::string(id_and_call->first)},
                    std::move(respond));
}

/// A message reads "<token> <document> <call id>", as the page no longer waits for that call's answer.
void Bridge::drop(std::string_view message) {
    const auto admitted = admit(message);
    if (const auto page_and_call = admitted ? split_once(*admitted, ' ') : std::nullopt)
        backend_.commands().drop(page_and_call->second);
}

/// A request reads "<token> <document> <number of the last batch received>".
void Bridge::receive(std::string_view message, WebKitScriptMessageReply* request) {
    if (const auto admitted = admit(message)) {
        const auto received = split_once(*admitted, ' ');
        outbox_.await_batch(request, parse_integer<uint64_t>(received ? received->second : "").value_or(0));
    } else if (strip_prefix(message, token_ + ' '))
        webkit_script_message_reply_return_error_message(request, "null");  // A document that has gone stops asking.
    else
        webkit_script_message_reply_return_error_message(request, "Not allowed");
}

/// Reads "<token> <document>", as the page is hidden for good.
void Bridge::leave(std::string_view message) {
    const auto trusted = strip_prefix(message, token_ + ' ');
    if (!trusted || trusted->empty() || trusted->contains(' '))
        return;
    if (*trusted == page_)
        end_page();
    else
        gone_pages_.emplace(*trusted);
}

}  // namespace kvaro
