#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/result.h"
#include "json/value.h"
#include "platform/message_pipe.h"

// Steers a browser through the debugging pipe that it was started with, so that no other process can. A `tab` is the
// target id of one of its pages.

namespace kvaro {

struct CdpReply {
    std::string text;
    Json value;
};

/// A browser's end of the debugging protocol. Any thread may call it at any time, and several at once: each reply goes
/// to the caller of its command, and events go to whoever listens to their session, or are passed over.
class DevTools {
public:
    /// Runs on the thread that reads the pipe, so it may notify but must not call.
    using EventHandler = std::function<void(const Json& event)>;

    static std::shared_ptr<DevTools> create(platform::MessagePipe pipe);
    ~DevTools();

    /// Sends a command, to the browser or to an attached session, and waits up to `timeout` for its reply, which may
    /// well report an error.
    Result<CdpReply> call(std::string_view method, Json::Object params = {},
                          const std::optional<std::string>& session = std::nullopt,
                          std::chrono::milliseconds timeout = std::chrono::seconds(15));
    /// Sends a command whose reply is of no interest.
    void notify(std::string_view method, Json::Object params, const std::optional<std::string>& session);

    /// Hands `handle` each event of `session`, and of each session that the browser attaches beneath it, until
    /// `stop_listening` is given the number returned.
    std::uint64_t listen(const std::string& session, EventHandler handle);
    /// Once this returns, `handle` is not called again. Not for a handler to call.
    void stop_listening(std::uint64_t listener);

    /// The browser has closed its end.
    bool has_ended() const;

private:
    explicit DevTools(platform::MessagePipe pipe);
    void read_messages();
    void hand_over(std::string_view session, const Json& event);
    Result<void> send(std::uint64_t id, std::string_view method, Json::Object params,
                      const std::optional<std::string>& session);

    platform::MessagePipe pipe_;
    std::mutex send_mutex_;
    mutable std::mutex mutex_;
    std::condition_variable_any replied_;
    std::uint64_t last_id_ = 0;
    /// By the id of each command whose caller waits, its reply once it has come.
    std::map<std::uint64_t, std::optional<CdpReply>> pending_;
    bool ended_ = false;
    std::uint64_t last_listener_ = 0;
    std::map<std::uint64_t, EventHandler> listeners_;
    /// The listener of each session that one listens to.
    std::map<std::string, std::uint64_t, std::less<>> listened_;
    /// The listener whose handler runs, so that one who stops listening can wait for it.
    std::uint64_t handling_ = 0;
    std::condition_variable handled_;
    /// Last, so that it stops before the rest goes.
    std::jthread reader_;
};

/// The first tab.
Result<std::string> cdp_find_page_target(const std::shared_ptr<DevTools>& browser);
/// The first tab whose address contains `meet_host`.
Result<std::string> cdp_find_meet_target(const std::shared_ptr<DevTools>& browser, std::string_view meet_host);
/// Whether the address of `tab` contains one of `hosts`, in any letter case. False if the tab is gone.
Result<bool> cdp_tab_shows(const std::shared_ptr<DevTools>& browser, std::string_view tab,
                           const std::vector<std::string>& hosts);

/// Opens `url`, and asks that its origin be given the microphone and the camera. Fails if the page cannot be reached,
/// but does not wait for it to load.
Result<void> cdp_navigate_and_grant(const std::shared_ptr<DevTools>& browser, std::string_view tab,
                                    std::string_view url);

/// The string that `script` yields, or that its promise resolves to.
Result<std::string> cdp_evaluate(const std::shared_ptr<DevTools>& browser, std::string_view tab,
                                 std::string_view script);
/// Fails if `script` throws; its value is of no interest.
Result<void> cdp_run_script(const std::shared_ptr<DevTools>& browser, std::string_view tab, std::string_view script);

/// A session attached to one tab, which ends with this object.
class CdpConnection {
public:
    static Result<CdpConnection> create(std::shared_ptr<DevTools> browser, std::string_view tab,
                                        std::chrono::milliseconds timeout = std::chrono::seconds(15));

    CdpConnection(CdpConnection&& other) noexcept = default;
    /// The session that this had ends with `other`.
    CdpConnection& operator=(CdpConnection&& other) noexcept {
        std::swap(browser_, other.browser_);
        std::swap(session_, other.session_);
        std::swap(timeout_, other.timeout_);
        return *this;
    }
    ~CdpConnection();

    /// Sends a command to the tab and waits for its reply, which may well report an error.
    Result<CdpReply> call(std::string_view method, Json::Object params = {});

    const std::string& session() const { return session_; }

private:
    CdpConnection(std::shared_ptr<DevTools> browser, std::string session, std::chrono::milliseconds timeout)
        : browser_(std::move(browser)), session_(std::move(session)), timeout_(timeout) {}

    std::shared_ptr<DevTools> browser_;
    std::string session_;
    std::chrono::milliseconds timeout_;
};

/// While this lives, each document that a tab loads runs a script before its own, in frames from other sites too, and
/// in each window that the browser opens meanwhile. The browser forgets such a script with the session that registered
/// it, so this keeps that one attached. Destroying it is prompt. One at a time to a browser.
class NewDocumentScript {
public:
    static Result<NewDocumentScript> create(std::shared_ptr<DevTools> browser, std::string_view tab,
                                            std::string_view script);

    NewDocumentScript(NewDocumentScript&& other) noexcept = default;
    NewDocumentScript& operator=(NewDocumentScript&& other) noexcept {
        std::swap(session_, other.session_);
        std::swap(browser_, other.browser_);
        std::swap(listener_, other.listener_);
        std::swap(window_listener_, other.window_listener_);
        return *this;
    }
    ~NewDocumentScript();

private:
    NewDocumentScript(CdpConnection session, std::shared_ptr<DevTools> browser, std::uint64_t listener)
        : session_(std::move(session)), browser_(std::move(browser)), listener_(listener) {}

    CdpConnection session_;
    /// Empty once moved from.
    std::shared_ptr<DevTools> browser_;
    std::uint64_t listener_;
    /// Hears the windows that the tab's pages open. There is one such listener to a browser.
    std::uint64_t window_listener_ = 0;
};

}  // namespace kvaro
