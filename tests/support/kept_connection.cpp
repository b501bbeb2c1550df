/*
 * Speaks HTTP over a non-blocking socket that outlives a single exchange. `exchange` holds the
 * mutex from start to end, connects if no socket is open, and lets `try_exchange` send the request
 * and read the answer. Every wait gets the same deadline, so connecting and a second attempt share
 * one timeout. The socket is closed whenever its stream can no longer be trusted to start with the
 * next answer.
 */
#include "support/kept_connection.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <span>

#include <fmt/format.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include "base/text.h"
#include "platform/linux/os_error.h"

namespace kvaro::testing {
namespace {

using platform::os_error;

/// What a connection that the server has closed answers.
bool is_closed(int error) {
    return error == EPIPE || error == ECONNRESET;
}

}  // namespace

Result<std::string> KeptConnection::exchange(std::string_view path, std::optional<std::string_view> body,
                                             std::chrono::milliseconds timeout) {
    const std::scoped_lock lock(mutex_);
    const auto deadline = Clock::now() + timeout;
    auto request = fmt::format("{} {} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\n", body ? "POST" : "GET", path, port_);
    if (body)
        request += fmt::format("Content-Type: application/json; charset=utf-8\r\nContent-Length: {}\r\n", body->size());
    request += "\r\n";
    request += body.value_or("");
    // A server may close a kept connection while it is idle, which shows only when the next request finds nobody.
    for (bool kept = socket_.is_open();; kept = false) {
        // Set when the connection turns out closed before any byte of an answer. Once part of an
        // answer has come, the request is not sent again.
        bool nothing_came = false;
        auto answer = [&]() -> Result<std::string> {
            if (!socket_.is_open())
                TRY(connect(deadline));
            return try_exchange(request, deadline, nothing_came);
        }();
        // After a failure, late bytes of this answer could be taken for the next one. Closing also
        // makes a second attempt connect anew.
        if (!answer)
            socket_.close();
        // Only a connection left from an earlier exchange earns a second attempt. `kept` is false
        // on the second pass, so there is no third.
        if (answer || !kept || !nothing_came)
            return answer;
    }
}

int KeptConnection::connections() const {
    const std::scoped_lock lock(mutex_);
    return connections_;
}

Result<std::string> KeptConnection::try_exchange(std::string_view request, Clock::time_point deadline,
                                                 bool& nothing_came) {
    for (auto rest = request; !rest.empty();) {
        TRY(wait(POLLOUT, deadline));
        // MSG_NOSIGNAL turns a write to a closed connection into EPIPE instead of a signal that
        // could end the process.
        const auto sent = ::send(socket_.get(), rest.data(), rest.size(), MSG_NOSIGNAL);
        if (sent == -1 && errno != EINTR && errno != EAGAIN) {
            nothing_came = is_closed(errno);
            return os_error();
        }
        // An interrupted send gives -1, which counts as no bytes, and the loop tries again.
        rest.remove_prefix(std::max<ssize_t>(sent, 0));
    }

    std::string received;
    // Gives false at the end of the connection.
    const auto receive = [&]() -> Result<bool> {
        TRY(wait(POLLIN, deadline));
        char piece[16 * 1024];
        const auto count = ::recv(socket_.get(), piece, sizeof piece, 0);
        if (count == -1 && (errno == EINTR || errno == EAGAIN))
            return true;
        // A reset counts as the end of the connection, just as a count of zero does.
        if (count == -1 && !is_closed(errno))
            return os_error();
        received.append(piece, std::max<ssize_t>(count, 0));
        return count > 0;
    };
    std::size_t head_end = 0;
    while ((head_end = received.find("\r\n\r\n")) == std::string::npos) {
        if (!TRY(receive())) {
            nothing_came = received.empty();
            return fail("The server closed the connection before its answer");
        }
    }

    const auto head = lines(std::string_view(received).substr(0, head_end));
    if (head.empty() || !head.front().starts_with("HTTP/1."))
        return fail("Not an HTTP answer: {}", received.substr(0, head_end));
    // HTTP/1.0 closes after each answer by default, so its connection is not kept.
    bool closes = head.front().starts_with("HTTP/1.0");
    std::optional<std::size_t> length;
    for (const auto line : std::span(head).subspan(1)) {
        // A line without a colon becomes a name with an empty value.
        const auto [name, value] = split_once(line, ':').value_or(std::pair{line, std::string_view()});
        const auto lowered = to_ascii_lower(trim(name));
        if (lowered == "content-length")
            length = parse_integer<std::size_t>(trim(value));
        else if (lowered == "transfer-encoding")
            return fail("An answer in chunks, which is not read here");
        else if (lowered == "connection")
            closes = closes || equals_ignoring_ascii_case(trim(value), "close");
    }
    // The 4 is the blank line's "\r\n\r\n". What remains is the part of the body that came along
    // with the head.
    received.erase(0, head_end + 4);
    // Without a length, the body ends with the connection.
    while (!length || received.size() < *length) {
        if (!TRY(receive())) {
            if (length)
                return fail("The server closed the connection before its answer's end");
            closes = true;
            break;
        }
    }
    // More than the answer is something that nothing asked for, and the next answer would begin with it.
    if (closes || (length && received.size() > *length))
        socket_.close();
    // With a length of 5 and 8 bytes received, the caller gets the first 5, and the socket has
    // been closed above.
    if (length)
        received.resize(*length);
    return received;
}

Result<void> KeptConnection::connect(Clock::time_point deadline) {
    socket_ = TRY(platform::Descriptor::adopt(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)));
    // Counted before the outcome is known, so failed attempts count too.
    ++connections_;
    sockaddr_in loopback{
        .sin_family = AF_INET, .sin_port = htons(static_cast<uint16_t>(port_)), .sin_addr = {htonl(INADDR_LOOPBACK)}};
    if (::connect(socket_.get(), reinterpret_cast<sockaddr*>(&loopback), sizeof loopback) == 0)
        return {};
    if (errno != EINPROGRESS)
        return os_error();
    // The socket becomes writable when connecting has ended, well or badly. SO_ERROR tells which.
    TRY(wait(POLLOUT, deadline));
    int error = 0;
    socklen_t size = sizeof error;
    TRY(platform::check(::getsockopt(socket_.get(), SOL_SOCKET, SO_ERROR, &error, &size)));
    if (error != 0)
        return os_error(error);
    return {};
}

Result<void> KeptConnection::wait(short events, Clock::time_point deadline) const {
    // Rounded up, so that a last 0.3 ms still gives a wait of 1 ms and does not count as no time
    // left.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0 || !TRY(platform::wait_until_ready(socket_, events, left)))
        return fail("No answer in the time allowed");
    return {};
}

}  // namespace kvaro::testing
