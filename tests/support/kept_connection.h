#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/linux/descriptor.h"

namespace kvaro::testing {

/// HTTP/1.1 to a server on a loopback port, over one connection kept from one exchange to the next, and opened again
/// when the server has closed it. A server that keeps a descriptor for every connection that its client closed, as
/// some do, holds no more for a million exchanges than for one. Exchanges from several threads take turns.
class KeptConnection {
public:
    explicit KeptConnection(int port) : port_(port) {}

    /// A POST when there is a body, else a GET. Gives the answer's body, whatever its status.
    Result<std::string> exchange(std::string_view path, std::optional<std::string_view> body,
                                 std::chrono::milliseconds timeout);

    /// How many times a connection has been opened.
    int connections() const;

private:
    using Clock = std::chrono::steady_clock;

    Result<std::string> try_exchange(std::string_view request, Clock::time_point deadline, bool& nothing_came);
    Result<void> connect(Clock::time_point deadline);
    Result<void> wait(short events, Clock::time_point deadline) const;

    int port_;
    mutable std::mutex mutex_;
    platform::Descriptor socket_;
    int connections_ = 0;
};

}  // namespace kvaro::testing
