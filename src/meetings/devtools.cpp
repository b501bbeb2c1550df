#include "meetings/devtools.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "base/cancellation.h"
#include "base/function_ref.h"
#include "base/text.h"
#include "json/json.h"
#include "meetings/bot_browser.h"
#include "meetings/records.h"
#include "platform/http.h"

namespace kvaro {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds list_timeout{2};
constexpr std::chrono::seconds transmit_timeout{15};

Result<std::vector<CdpTarget>> list_targets(std::uint16_t port) {
    const std::string url = fmt::format("http://127.0.0.1:{}/json/list", port);
    auto response = TRY(platform::send({.url = url, .timeout = list_timeout}));
    return json::parse<std::vector<CdpTarget>>(TRY(response.read_text()));
}

using TabTest = FunctionRef<bool(const CdpTarget&)>;

Result<std::optional<std::string>> find_tab(std::uint16_t port, TabTest is_wanted) {
    const auto targets = TRY(list_targets(port));
    for (const CdpTarget& target : targets) {
        if (target.type == "page" && target.web_socket_debugger_url && is_wanted(target))
            return target.web_socket_debugger_url;
    }
    return std::nullopt;
}

/// The reply to a script that ran to its end.
Result<CdpReply> evaluate(std::string_view tab, std::string_view script) {
    auto connection = TRY(CdpConnection::create(tab));
    TRY(connection.call("Runtime.enable"));
    Json::Object params{{"awaitPromise", true}, {"expression", script}, {"userGesture", false}};
    CdpReply reply = TRY(connection.call("Runtime.evaluate", std::move(params)));
    if (reply.value.find("error"))
        return fail("CDP error: {}", reply.text);
    if (reply.value["result"].find("exceptionDetails"))
        return fail("Meet script: {}", reply.text);
    return reply;
}

/// Every frame from another site is a target of its own, which waits to start until we let it.
Json::Object auto_attach() {
    return {{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}};
}

/// Gives a newly attached frame the script, and its own frames too, before it may go on. Without the Page domain
/// enabled in its session, a frame runs none of it.
void on_attached(CdpConnection& connection, std::string_view script, const Json& event) {
    const std::string* session = event["params"]["sessionId"].as_string();
    if (event["method"] != "Target.attachedToTarget" || !session)
        return;
    const Json& type = event["params"]["targetInfo"]["type"];
    if (type == "iframe" || type == "page") {
        std::ignore = connection.send("Page.enable", {}, *session);
        std::ignore = connection.send("Page.addScriptToEvaluateOnNewDocument", {{"source", script}}, *session);
        std::ignore = connection.send("Target.setAutoAttach", auto_attach(), *session);
    }
    std::ignore = connection.send("Runtime.runIfWaitingForDebugger", {}, *session);
}

}  // namespace

Result<std::string> cdp_find_page_target(std::uint16_t port) {
    const auto tab = TRY(find_tab(port, [](const CdpTarget&) { return true; }));
    if (!tab)
        return fail("no page in Chrome debugger yet");
    return *tab;
}

Result<std::string> cdp_find_meet_target(std::uint16_t port, std::string_view meet_host) {
    const auto tab = TRY(find_tab(port, [&](const CdpTarget& target) { return target.url.contains(meet_host); }));
    if (!tab)
        return fail("no Meet tab in Chrome debugger yet");
    return *tab;
}

Result<bool> cdp_tab_shows(std::uint16_t port, std::string_view tab, const std::vector<std::string>& hosts) {
    const auto shows_a_host = [&](const CdpTarget& target) {
        const std::string url = to_lower(target.url);
        return target.web_socket_debugger_url == tab &&
               std::ranges::any_of(hosts, [&](const std::string& host) { return url.contains(to_lower(host)); });
    };
    return TRY(find_tab(port, shows_a_host)).has_value();
}

Result<void> cdp_navigate_and_grant(std::string_view tab, std::string_view url) {
    auto connection = TRY(CdpConnection::create(tab));
    Json::Object destination{{"url", url}};
    const CdpReply reply = TRY(connection.call("Page.navigate", std::move(destination)));
    // A navigation is aborted when the page itself moves on, as a meeting's launcher does.
    const std::string* problem = reply.value["result"]["errorText"].as_string();
    if (problem && !problem->empty() && *problem != "net::ERR_ABORTED")
        return fail("CDP navigation failed: {}", *problem);

    // Without the grant the browser asks, or is told by its switches not to.
    if (const auto origin = meet_origin(url)) {
        const Json::Array devices{"audioCapture", "videoCapture"};
        std::ignore = connection.call("Browser.grantPermissions", {{"origin", *origin}, {"permissions", devices}});
    }
    return {};
}

Result<std::string> cdp_evaluate(std::string_view tab, std::string_view script) {
    const CdpReply reply = TRY(evaluate(tab, script));
    if (const std::string* value = reply.value["result"]["result"]["value"].as_string())
        return *value;
    return fail("CDP expected string value: {}", reply.text);
}

Result<void> cdp_run_script(std::string_view tab, std::string_view script) {
    TRY(evaluate(tab, script));
    return {};
}

Result<CdpConnection> CdpConnection::create(std::string_view tab, CdpTimeouts timeouts) {
    return CdpConnection(TRY(platform::WebSocket::connect(tab, transmit_timeout), "CDP WebSocket: {}"), timeouts);
}

Json CdpConnection::command(std::string_view method, Json::Object params, std::string_view session) {
    Json::Object command{{"id", ++last_id_}, {"method", method}, {"params", std::move(params)}};
    if (!session.empty())
        command.emplace("sessionId", session);
    return command;
}

Result<CdpReply> CdpConnection::call(std::string_view method, Json::Object params) {
    const Json sent = command(method, std::move(params), {});
    const std::uint64_t id = last_id_;
    TRY(socket_.send_text(json::to_text(sent), transmit_timeout));

    const auto deadline = Clock::now() + timeouts_.response;
    while (Clock::now() < deadline) {
        auto received = socket_.receive_text(timeouts_.read);
        if (!received && received.error().code == std::errc::timed_out)
            return fail("CDP read timeout");
        std::optional<std::string> text = TRY(std::move(received));
        if (!text)
            return fail("CDP connection closed");
        if (auto value = json::parse(*text); value && (*value)["id"].as_u64() == id)
            return CdpReply{std::move(*text), std::move(*value)};
    }
    return fail("CDP response timeout");
}

Result<void> CdpConnection::send(std::string_view method, Json::Object params, std::string_view session) {
    return socket_.send_text(json::to_text(command(method, std::move(params), session)), transmit_timeout);
}

void CdpConnection::read_events(FunctionRef<void(const Json&)> handle) {
    while (const auto text = socket_.receive_text().value_or(std::nullopt)) {
        if (auto message = json::parse(*text); message && (*message)["method"].as_string())
            handle(*message);
    }
}

Result<NewDocumentScript> NewDocumentScript::create(std::string_view tab, std::string_view script) {
    auto connection = TRY(CdpConnection::create(tab));
    TRY(connection.call("Page.enable"));
    Json::Object params{{"source", script}};
    TRY(connection.call("Page.addScriptToEvaluateOnNewDocument", std::move(params)));
    TRY(connection.call("Target.setAutoAttach", auto_attach()));
    // Read on, or the page's events would pile up in the browser for as long as the meeting lasts.
    return NewDocumentScript(start_worker([kept = std::move(connection), source = std::string(script)]() mutable {
        kept.read_events([&](const Json& event) { on_attached(kept, source, event); });
    }));
}

}  // namespace kvaro
