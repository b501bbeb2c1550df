#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace kvaro::platform {

/// A client's connection to a program on this machine, for one thread at a time. Every wait ends when the thread's
/// stop token fires. It is of no further use after a failure, and is dropped without a closing handshake.
class WebSocket {
public:
    /// `url` is "ws://127.0.0.1:PORT/PATH". Having no encryption, it refuses any other host.
    static Result<WebSocket> connect(std::string_view url, std::chrono::milliseconds timeout);

    WebSocket(WebSocket&&) noexcept;
    WebSocket& operator=(WebSocket&&) noexcept;
    ~WebSocket();

    Result<void> send_text(std::string_view text, std::chrono::milliseconds timeout);

    /// The next text message, or nothing once the peer has gone. Other messages are passed over. Running out of time
    /// is a failure with the code `std::errc::timed_out`.
    Result<std::optional<std::string>> receive_text(std::optional<std::chrono::milliseconds> timeout = {});

private:
    struct State;
    explicit WebSocket(std::unique_ptr<State> state);

    std::unique_ptr<State> state_;
};

}  // namespace kvaro::platform
