#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace kvaro::platform {

/// Text messages, each ended by a NUL byte, to and from a child started with one (Process::start_with_message_pipe).
/// Unlike a port, no other process can reach it. One thread may send while another receives, and every wait ends when
/// the thread's stop token fires.
class MessagePipe {
public:
    MessagePipe(MessagePipe&&) noexcept;
    MessagePipe& operator=(MessagePipe&&) noexcept;
    ~MessagePipe();

    /// `text` must hold no NUL. Fails once the child has closed its end.
    Result<void> send(std::string_view text, std::chrono::milliseconds timeout);

    /// The next message, or nothing once the child has closed its end. Running out of time is a failure with the
    /// code `std::errc::timed_out`.
    Result<std::optional<std::string>> receive(std::optional<std::chrono::milliseconds> timeout = {});

private:
    friend class Process;
    struct State;
    explicit MessagePipe(std::unique_ptr<State> state);
    /// Takes over two non-blocking descriptors.
    static MessagePipe adopt(int to_child, int from_child);

    std::unique_ptr<State> state_;
};

}  // namespace kvaro::platform
