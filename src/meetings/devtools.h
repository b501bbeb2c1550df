#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/function_ref.h"
#include "base/result.h"
#include "json/value.h"
#include "platform/websocket.h"

// Steers a browser through its debugging port on 127.0.0.1. A `tab` is the WebSocket address of one of its pages.
// Each function makes one attempt on a connection of its own, so several may run at once.

namespace kvaro {

/// The first tab.
Result<std::string> cdp_find_page_target(std::uint16_t port);
/// The first tab whose address contains `meet_host`.
Result<std::string> cdp_find_meet_target(std::uint16_t port, std::string_view meet_host);
/// Whether the address of `tab` contains one of `hosts`, in any letter case. False if the tab is gone.
Result<bool> cdp_tab_shows(std::uint16_t port, std::string_view tab, const std::vector<std::string>& hosts);

/// Opens `url`, and asks that its origin be given the microphone and the camera. Fails if the page cannot be reached,
/// but does not wait for it to load.
Result<void> cdp_navigate_and_grant(std::string_view tab, std::string_view url);

/// The string that `script` yields, or that its promise resolves to.
Result<std::string> cdp_evaluate(std::string_view tab, std::string_view script);
/// Fails if `script` throws; its value is of no interest.
Result<void> cdp_run_script(std::string_view tab, std::string_view script);

struct CdpTimeouts {
    /// For any message at all.
    std::chrono::milliseconds read = std::chrono::seconds(5);
    /// For the reply, while other messages keep coming.
    std::chrono::milliseconds response = std::chrono::seconds(15);
};

struct CdpReply {
    std::string text;
    Json value;
};

class CdpConnection {
public:
    static Result<CdpConnection> create(std::string_view tab, CdpTimeouts timeouts = {});

    /// Sends a command and waits for its reply, which may well report an error. Events are passed over.
    Result<CdpReply> call(std::string_view method, Json::Object params = {});
    /// Sends a command to the target attached as `session`, or to this one's own, and does not wait for its reply.
    Result<void> send(std::string_view method, Json::Object params = {}, std::string_view session = {});
    /// Hands each event, from any session, to `handle`. Returns when the connection ends or the thread is interrupted.
    void read_events(FunctionRef<void(const Json&)> handle);

private:
    Json command(std::string_view method, Json::Object params, std::string_view session);

    CdpConnection(platform::WebSocket socket, CdpTimeouts timeouts) : socket_(std::move(socket)), timeouts_(timeouts) {}

    platform::WebSocket socket_;
    CdpTimeouts timeouts_;
    std::uint64_t last_id_ = 0;
};

/// While this lives, each document that a tab loads runs a script before its own, in frames from other sites too. The
/// browser forgets such a script with the connection that registered it, so this keeps that one open. Destroying it is
/// prompt.
class NewDocumentScript {
public:
    static Result<NewDocumentScript> create(std::string_view tab, std::string_view script);

private:
    explicit NewDocumentScript(std::jthread keeper) : keeper_(std::move(keeper)) {}

    std::jthread keeper_;
};

}  // namespace kvaro
