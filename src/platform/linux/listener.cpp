/*
 * Accepts connections on a loopback port and answers the first one to deliver a full request head.
 * A caller creates the listener, asks for its port, and then calls serve_once, which uses the
 * listener up. Meanwhile one loop gathers bytes from up to 32 non-blocking connections side by
 * side, so a silent one does not hold up the others.
 */
#include "platform/listener.h"

#include <deque>
#include <tuple>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>

#include "platform/linux/descriptor.h"
#include "platform/linux/os_error.h"

namespace kvaro::platform {
namespace {

constexpr int socket_flags = SOCK_CLOEXEC | SOCK_NONBLOCK;
/// Roomy, because a browser sends along the cookies of every other program on this address.
constexpr std::size_t head_limit = 256 * 1024;
constexpr std::size_t connection_limit = 32;

struct Connection {
    Descriptor socket;
    std::string received;
};

/// Takes what has arrived, and tells whether the request is as complete as it will get. Closes a connection that
/// ended without a word.
bool receive(Connection& connection) {
    std::string& received = connection.received;
    // A failed read counts as an end too, so a broken connection is either dropped below or judged
    // by what it has already sent.
    const bool has_ended = connection.socket.read_some(received).value_or(0) == 0;
    if (received.empty()) {
        connection.socket.close();
        return false;
    }
    // A blank line ends the head, whether its lines end in CRLF or a bare LF. At the size limit
    // the request is handed on as it stands.
    return has_ended || received.contains("\n\r\n") || received.contains("\n\n") || received.size() >= head_limit;
}

Result<void> admit(const Descriptor& listener, std::deque<Connection>& connections) {
    auto socket = Descriptor::adopt(::accept4(listener.get(), nullptr, nullptr, socket_flags));
    if (!socket) {
        const std::errc code = socket.error().code;
        // The client may have gone between the wait and the accept, which is no reason to give up
        // on the others.
        const bool has_left = code == std::errc::connection_aborted || code == std::errc::operation_would_block;
        return has_left ? Result<void>() : fail(std::move(socket.error()));
    }
    // At 32 the oldest makes room, so that idle connections cannot keep a new one out.
    if (connections.size() == connection_limit)
        connections.pop_front();
    connections.push_back({std::move(*socket), {}});
    return {};
}

Result<Connection> first_request(const Descriptor& listener) {
    std::deque<Connection> connections;
    while (true) {
        std::vector<pollfd> watched;
        for (const Connection& connection : connections)
            watched.push_back({connection.socket.get(), POLLIN});
        watched.push_back({listener.get(), POLLIN});
        TRY(wait_until_ready(watched));

        for (std::size_t index = 0; index < connections.size(); ++index) {
            if (watched[index].revents != 0 && receive(connections[index]))
                return std::move(connections[index]);
        }
        // Erasing and admitting wait until after the loop, since both can shift the positions by
        // which `watched` matches `connections`.
        std::erase_if(connections, [](const Connection& connection) { return !connection.socket.is_open(); });
        if (watched.back().revents != 0)
            TRY(admit(listener, connections));
    }
}

}  // namespace

struct Listener::State {
    Descriptor socket;
};

Listener::Listener(std::unique_ptr<State> state) : state_(std::move(state)) {}
Listener::Listener(Listener&&) noexcept = default;
Listener& Listener::operator=(Listener&&) noexcept = default;
Listener::~Listener() = default;

Result<Listener> Listener::create() {
    Descriptor socket = TRY(Descriptor::adopt(::socket(AF_INET, SOCK_STREAM | socket_flags, 0)));
    // The port stays 0, so the system picks a free one, which port() then reads back.
    const sockaddr_in loopback{.sin_family = AF_INET, .sin_addr = {htonl(INADDR_LOOPBACK)}};
    TRY(check(::bind(socket.get(), reinterpret_cast<const sockaddr*>(&loopback), sizeof loopback)));
    TRY(check(::listen(socket.get(), SOMAXCONN)));
    return Listener(std::make_unique<State>(State{std::move(socket)}));
}

Result<std::uint16_t> Listener::port() const {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    TRY(check(::getsockname(state_->socket.get(), reinterpret_cast<sockaddr*>(&address), &size)));
    return ntohs(address.sin_port);
}

Result<void> Listener::serve_once(FunctionRef<std::string(std::string_view)> answer) && {
    // The socket leaves the state for good, so port() has to be asked before this call.
    const Descriptor socket = std::move(state_->socket);
    const Connection connection = TRY(first_request(socket));
    // The request counts even if its sender has not stayed for the answer.
    std::ignore = connection.socket.write_all(answer(connection.received));
    return {};
}

}  // namespace kvaro::platform
