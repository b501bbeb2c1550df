/*
 * Drives a browser over a message pipe with the Chrome DevTools Protocol. One reader thread takes
 * in every message: one with an id fills that command's slot in pending_ and wakes its caller, and
 * one without goes to the handler that listens to its session. Writes are serialised by
 * send_mutex_, while mutex_ guards the rest of the shared state and is released during a write or
 * a handler's run. Functions that act on a tab attach a short-lived session to it, whereas
 * NewDocumentScript keeps its session and listeners for as long as it lives.
 */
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

namespace kvaro {
namespace {

using Clock = std::chrono::steady_clock;

// Bounds one write to the pipe. A call starts counting its own timeout only after the write, so
// with the default of 15 seconds it can last 30, or longer if it first queues for send_mutex_.
constexpr std::chrono::seconds transmit_timeout{15};
constexpr std::chrono::seconds list_timeout{5};
// The key in listened_ for events that carry no sessionId.
constexpr std::string_view browser_session;

/// Every frame from another site is a target of its own, which waits to start until we let it.
Json::Object auto_attach() {
    // Flattened sessions share this one pipe and mark each message with a sessionId, which
    // read_messages and send rely on.
    return {{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}};
}

/// Gives a newly attached frame the script, and its own frames too, before it may go on. Without the Page domain
/// enabled in its session, a frame runs none of it.
void on_attached(DevTools& browser, std::string_view script, const Json& event) {
    const std::string* session = event["params"]["sessionId"].as_string();
    if (event["method"] != "Target.attachedToTarget" || !session)
        return;
    const Json& type = event["params"]["targetInfo"]["type"];
    if (type == "iframe" || type == "page") {
        // These are notifications because this runs on the reader thread: a call would wait for a
        // reply that only this same thread can read.
        browser.notify("Page.enable", {}, *session);
        browser.notify("Page.addScriptToEvaluateOnNewDocument", {{"source", script}}, *session);
        browser.notify("Target.setAutoAttach", auto_attach(), *session);
    }
    // Sent for every type of target, workers included, as each one is held paused until it
    // arrives. It comes last so that the script is registered before the frame runs anything.
    browser.notify("Runtime.runIfWaitingForDebugger", {}, *session);
}

Result<std::vector<CdpTarget>> list_targets(const std::shared_ptr<DevTools>& browser) {
    const CdpReply reply = TRY(browser->call("Target.getTargets", {}, std::nullopt, list_timeout));
    // A reply that reports an error still counts as a successful call, so it has to be looked for
    // here.
    if (reply.value.find("error"))
        return fail("CDP error: {}", reply.text);
    return json::parse<std::vector<CdpTarget>>(json::to_text(reply.value["result"]["targetInfos"]));
}

using TabTest = FunctionRef<bool(const CdpTarget&)>;

// Only targets of type "page" are put to the test, so frames and workers never match. Finding none
// is a success with nullopt, which the callers turn into an error or into false.
Result<std::optional<std::string>> find_tab(const std::shared_ptr<DevTools>& browser, TabTest is_wanted) {
    const auto targets = TRY(list_targets(browser));
    for (const CdpTarget& target : targets) {
        if (target.type == "page" && is_wanted(target))
            return target.target_id;
    }
    return std::nullopt;
}

/// The reply to a script that ran to its end.
Result<CdpReply> evaluate(const std::shared_ptr<DevTools>& browser, std::string_view tab, std::string_view script) {
    // Attaching costs the browser nothing it keeps: the session ends with the connection.
    auto connection = TRY(CdpConnection::create(browser, tab));
    TRY(connection.call("Runtime.enable"));
    // With awaitPromise the reply comes only once the script's promise has settled, so that has to
    // happen within the connection's timeout.
    Json::Object params{{"awaitPromise", true}, {"expression", script}, {"userGesture", false}};
    CdpReply reply = TRY(connection.call("Runtime.evaluate", std::move(params)));
    if (reply.value.find("error"))
        return fail("CDP error: {}", reply.text);
    // Set when the script throws or its promise is rejected, which the protocol does not report as
    // an error.
    if (reply.value["result"].find("exceptionDetails"))
        return fail("Meet script: {}", reply.text);
    return reply;
}

}  // namespace

std::shared_ptr<DevTools> DevTools::create(platform::MessagePipe pipe) {
    std::shared_ptr<DevTools> browser(new DevTools(std::move(pipe)));
    // The reader gets a raw pointer because a shared one would let the thread keep its own browser
    // alive, and the destructor would never run.
    browser->reader_ = start_worker([raw = browser.get()] { raw->read_messages(); });
    return browser;
}

DevTools::DevTools(platform::MessagePipe pipe) : pipe_(std::move(pipe)) {}

DevTools::~DevTools() = default;

void DevTools::read_messages() {
    while (true) {
        auto received = pipe_.receive();
        // A failed read and the end of the stream both end the loop, and with it every wait for a
        // reply.
        if (!received || !*received)
            break;
        auto value = json::parse(**received);
        if (!value)
            continue;
        const auto id = (*value)["id"].as_u64();
        if (!id) {
            // The browser's own events come with no session.
            const std::string* session = (*value)["sessionId"].as_string();
            hand_over(session ? *session : browser_session, *value);
            continue;
        }
        const std::scoped_lock lock(mutex_);
        // A reply without a slot is dropped: it answers a notify, or a call that has already given
        // up.
        if (const auto waiting = pending_.find(*id); waiting != pending_.end()) {
            waiting->second = CdpReply{std::move(**received), std::move(*value)};
            replied_.notify_all();
        }
    }
    const std::scoped_lock lock(mutex_);
    // Set under the mutex and then announced, so that waiting calls fail at once and do not sit
    // out their timeouts.
    ended_ = true;
    replied_.notify_all();
}

// Runs on the reader thread. If listener 1 hears session A, and A reports that B was attached, B
// is mapped to 1 before the handler runs, so B's later events reach the same handler.
void DevTools::hand_over(std::string_view session, const Json& event) {
    std::unique_lock lock(mutex_);
    const auto listened = listened_.find(session);
    if (listened == listened_.end())
        return;
    const std::uint64_t listener = listened->second;
    // A frame's own frames are attached in its session, and are heard by whoever hears it.
    if (const std::string* child = event["params"]["sessionId"].as_string()) {
        if (event["method"] == "Target.attachedToTarget")
            listened_.insert_or_assign(*child, listener);
        else if (event["method"] == "Target.detachedFromTarget")
            listened_.erase(*child);
    }
    // Copied, so that the handler may listen to other sessions meanwhile.
    const EventHandler handle = listeners_.at(listener);
    // Marked before the mutex is released, so that stop_listening cannot miss a handler that has
    // been looked up but has not started yet.
    handling_ = listener;
    lock.unlock();
    handle(event);
    lock.lock();
    // Listener numbers start at 1, so 0 stands for no running handler.
    handling_ = 0;
    handled_.notify_all();
}

std::uint64_t DevTools::listen(const std::string& session, EventHandler handle) {
    const std::scoped_lock lock(mutex_);
    const std::uint64_t listener = ++last_listener_;
    listeners_.emplace(listener, std::move(handle));
    // A session has one listener at a time: a later one takes the session over.
    listened_.insert_or_assign(session, listener);
    return listener;
}

void DevTools::stop_listening(std::uint64_t listener) {
    std::unique_lock lock(mutex_);
    listeners_.erase(listener);
    // Also removes the child sessions that hand_over added for this listener. The wait below
    // releases the mutex, which the running handler's thread needs in order to reset handling_.
    std::erase_if(listened_, [&](const auto& entry) { return entry.second == listener; });
    // Waits for a handler that has already started.
    handled_.wait(lock, [&] { return handling_ != listener; });
}

Result<void> DevTools::send(std::uint64_t id, std::string_view method, Json::Object params,
                            const std::optional<std::string>& session) {
    Json::Object command{{"id", id}, {"method", method}, {"params", std::move(params)}};
    if (session)
        command.emplace("sessionId", *session);
    // Lets one message through at a time. It is not mutex_, so a slow write does not keep the
    // reader from delivering replies.
    const std::scoped_lock lock(send_mutex_);
    return pipe_.send(json::to_text(Json(std::move(command))), transmit_timeout);
}

Result<CdpReply> DevTools::call(std::string_view method, Json::Object params, const std::optional<std::string>& session,
                                std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    const std::uint64_t id = ++last_id_;
    // The slot has to exist before the command is sent. The reply may come before this thread
    // waits for it, and the reader would drop it if it found no slot.
    pending_.emplace(id, std::nullopt);
    lock.unlock();
    const auto sent = send(id, method, std::move(params), session);
    lock.lock();
    const auto has_reply = [&] { return ended_ || pending_.at(id).has_value(); };
    if (sent)
        replied_.wait_until(lock, current_stop_token(), Clock::now() + timeout, has_reply);
    // The slot goes whatever the outcome. The order of the checks below matters: a reply that has
    // come wins even over a stop request, and a closed connection is reported ahead of the failed
    // write that it may have caused.
    std::optional<CdpReply> reply = std::move(pending_.at(id));
    pending_.erase(id);
    if (reply)
        return std::move(*reply);
    if (stop_requested())
        return cancelled();
    if (ended_)
        return fail("CDP connection closed");
    if (!sent)
        return fail(sent.error());
    return fail("CDP response timeout");
}

void DevTools::notify(std::string_view method, Json::Object params, const std::optional<std::string>& session) {
    std::unique_lock lock(mutex_);
    // The protocol wants an id on every command. None is entered in pending_, so the reader passes
    // over the reply.
    const std::uint64_t id = ++last_id_;
    lock.unlock();
    std::ignore = send(id, method, std::move(params), session);
}

bool DevTools::has_ended() const {
    const std::scoped_lock lock(mutex_);
    return ended_;
}

Result<std::string> cdp_find_page_target(const std::shared_ptr<DevTools>& browser) {
    const auto tab = TRY(find_tab(browser, [](const CdpTarget&) { return true; }));
    if (!tab)
        return fail("no page in Chrome debugger yet");
    return *tab;
}

Result<std::string> cdp_find_meet_target(const std::shared_ptr<DevTools>& browser, std::string_view meet_host) {
    const auto tab = TRY(find_tab(browser, [&](const CdpTarget& target) { return target.url.contains(meet_host); }));
    if (!tab)
        return fail("no Meet tab in Chrome debugger yet");
    return *tab;
}

Result<bool> cdp_tab_shows(const std::shared_ptr<DevTools>& browser, std::string_view tab,
                           const std::vector<std::string>& hosts) {
    const auto shows_a_host = [&](const CdpTarget& target) {
        const std::string url = to_lower(target.url);
        // The id is part of the test, so another tab on the same host does not count.
        return target.target_id == tab &&
               std::ranges::any_of(hosts, [&](const std::string& host) { return url.contains(to_lower(host)); });
    };
    return TRY(find_tab(browser, shows_a_host)).has_value();
}

Result<void> cdp_navigate_and_grant(const std::shared_ptr<DevTools>& browser, std::string_view tab,
                                    std::string_view url) {
    auto connection = TRY(CdpConnection::create(browser, tab));
    Json::Object destination{{"url", url}};
    const CdpReply reply = TRY(connection.call("Page.navigate", std::move(destination)));
    // A navigation is aborted when the page itself moves on, as a meeting's launcher does.
    const std::string* problem = reply.value["result"]["errorText"].as_string();
    if (problem && !problem->empty() && *problem != "net::ERR_ABORTED")
        return fail("CDP navigation failed: {}", *problem);

    // Without the grant the browser asks, or is told by its switches not to.
    if (const auto origin = meet_origin(url)) {
        const Json::Array devices{"audioCapture", "videoCapture"};
        // Sent to the browser itself and not to the tab's session. Its outcome is ignored, so a
        // refused grant does not turn a successful navigation into a failure.
        std::ignore = browser->call("Browser.grantPermissions", {{"origin", *origin}, {"permissions", devices}});
    }
    return {};
}

Result<std::string> cdp_evaluate(const std::shared_ptr<DevTools>& browser, std::string_view tab,
                                 std::string_view script) {
    const CdpReply reply = TRY(evaluate(browser, tab, script));
    // The outer result is the protocol's reply and the inner one the script's value. Anything but
    // a string fails below, so a script has to turn structured data into text itself.
    if (const std::string* value = reply.value["result"]["result"]["value"].as_string())
        return *value;
    return fail("CDP expected string value: {}", reply.text);
}

Result<void> cdp_run_script(const std::shared_ptr<DevTools>& browser, std::string_view tab, std::string_view script) {
    TRY(evaluate(browser, tab, script));
    return {};
}

Result<CdpConnection> CdpConnection::create(std::shared_ptr<DevTools> browser, std::string_view tab,
                                            std::chrono::milliseconds timeout) {
    Json::Object target{{"targetId", tab}, {"flatten", true}};
    const CdpReply reply = TRY(browser->call("Target.attachToTarget", std::move(target), std::nullopt, timeout));
    const std::string* session = reply.value["result"]["sessionId"].as_string();
    // A refused attachment shows up here, as a reply without a session id.
    if (!session)
        return fail("CDP could not attach to the tab: {}", reply.text);
    return CdpConnection(std::move(browser), *session, timeout);
}

CdpConnection::~CdpConnection() {
    // Without waiting: the session is of no more use to us either way.
    if (browser_)
        browser_->notify("Target.detachFromTarget", {{"sessionId", session_}}, std::nullopt);
}

Result<CdpReply> CdpConnection::call(std::string_view method, Json::Object params) {
    return browser_->call(method, std::move(params), session_, timeout_);
}

Result<NewDocumentScript> NewDocumentScript::create(std::shared_ptr<DevTools> browser, std::string_view tab,
                                                    std::string_view script) {
    auto connection = TRY(CdpConnection::create(browser, tab));
    TRY(connection.call("Page.enable"));
    Json::Object params{{"source", script}};
    TRY(connection.call("Page.addScriptToEvaluateOnNewDocument", std::move(params)));
    // The reader calls the handler, so the browser outlives it.
    const auto listener = browser->listen(
        connection.session(),
        [raw = browser.get(), source = std::string(script)](const Json& event) { on_attached(*raw, source, event); });
    // From here on `kept` owns the session and the listener, so a failure further down undoes them
    // through its destructor. `browser` has been moved from and must not be used again.
    NewDocumentScript kept(std::move(connection), std::move(browser), listener);
    // Comes after listen: a frame announced with no listener in place would be passed over and
    // stay paused.
    TRY(kept.session_.call("Target.setAutoAttach", auto_attach()));
    // A window that the page opens is no frame of the tab, but the browser's own.
    auto on_window = [raw = kept.browser_.get(), source = std::string(script),
                      tab = std::string(tab)](const Json& event) {
        // The tab has the script already. Its session here stays, as the browser would attach it again at once.
        const std::string* session = event["params"]["sessionId"].as_string();
        if (event["method"] == "Target.attachedToTarget" && session && event["params"]["targetInfo"]["targetId"] == tab)
            return raw->notify("Runtime.runIfWaitingForDebugger", {}, *session);
        on_attached(*raw, source, event);
    };
    kept.window_listener_ = kept.browser_->listen(std::string(browser_session), std::move(on_window));
    // Carries no session, so it covers the browser's own new targets, whereas the call above
    // covers what lies beneath the tab.
    TRY(kept.browser_->call("Target.setAutoAttach", auto_attach()));
    return kept;
}

NewDocumentScript::~NewDocumentScript() {
    // Moved from, so the listeners belong to another object.
    if (!browser_)
        return;
    // The browser refuses to change the protocol's form, so this says flatten too.
    browser_->notify("Target.setAutoAttach",
                     {{"autoAttach", false}, {"waitForDebuggerOnStart", false}, {"flatten", true}}, std::nullopt);
    // Still 0 if create failed before it reached the second listener.
    if (window_listener_ != 0)
        browser_->stop_listening(window_listener_);
    // Members are destroyed after this body, so the tab's session, and the script with it, ends
    // only once neither handler can run.
    browser_->stop_listening(listener_);
}

}  // namespace kvaro
