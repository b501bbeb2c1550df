#include "platform/websocket.h"

#include <cstdint>
#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/beast/core/buffers_prefix.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <netinet/in.h>
#include <sys/socket.h>

#include "base/text.h"
#include "platform/linux/descriptor.h"
#include "platform/linux/os_error.h"

namespace kvaro::platform {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using beast::error_code;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

/// The socket as Beast reads and writes it. Asio's own blocking calls know neither a stop token nor a deadline.
class Transport {
public:
    using executor_type = asio::io_context::executor_type;

    Transport(executor_type executor, Descriptor socket) : executor_(std::move(executor)), socket_(std::move(socket)) {}

    executor_type get_executor() { return executor_; }

    // Sets a point in time, not a limit for each wait: if a handshake with 500 ms spends 300 on
    // writing, 200 remain for the answer. Without a timeout, the previous deadline is cleared and
    // waits are unlimited.
    void limit_to(std::optional<milliseconds> timeout) {
        deadline_ = timeout.transform([](milliseconds limit) { return Clock::now() + limit; });
    }

    /// The failure behind an error that Beast reports.
    std::unexpected<Error> explain(const error_code& error) const {
        // Beast's own message serves when no transfer has failed, as when the server answers the
        // handshake with a refusal.
        return fail(failure_.value_or(Error{error.message()}));
    }

    template <class Buffers>
    std::size_t read_some(const Buffers& buffers, error_code& error) {
        // Filling only the first buffer is enough, since a read may be short and Beast asks again
        // for what it lacks.
        const asio::mutable_buffer room = beast::buffers_front(buffers);
        const auto receive = [&] { return ::recv(socket_.get(), room.data(), room.size(), 0); };
        const std::size_t count = transfer(POLLIN, receive, error);
        // Zero bytes mean that the peer has closed its end, unless there was no room to read into.
        // Beast has to be told, or it would go on reading.
        if (count == 0 && room.size() != 0 && !error)
            error = asio::error::eof;
        return count;
    }

    template <class Buffers>
    std::size_t write_some(const Buffers& buffers, error_code& error) {
        // In one piece, or the payload would wait for the acknowledgement of its frame's head.
        const std::string bytes = beast::buffers_to_string(buffers);
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE.
        // The count may fall short of the whole, and Beast then writes the rest in another call.
        const auto send = [&] { return ::send(socket_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL); };
        return transfer(POLLOUT, send, error);
    }

    // Beast asks that the throwing forms be declared, and never calls them.
    template <class Buffers>
    std::size_t read_some(const Buffers& buffers);
    template <class Buffers>
    std::size_t write_some(const Buffers& buffers);

    // Beast finds this by argument-dependent lookup when it ends the connection. The outcome of
    // the shutdown is ignored, as the peer may have gone first.
    friend void teardown(beast::role_type, Transport& transport, error_code& error) {
        ::shutdown(transport.socket_.get(), SHUT_RDWR);
        error = {};
    }

private:
    Result<void> await(short events) const {
        // Rounded up, so that a remaining 0.3 ms does not count as expired. No deadline gives no
        // limit.
        const auto left = deadline_.transform(
            [](Clock::time_point end) { return std::chrono::ceil<milliseconds>(end - Clock::now()); });
        if ((left && left->count() <= 0) || !TRY(wait_until_ready(socket_, events, left)))
            return os_error(ETIMEDOUT);
        return {};
    }

    std::size_t transfer(short events, std::invocable auto call, error_code& error) {
        error = {};
        while (true) {
            // The inner function gives TRY a Result to return into, as `transfer` itself returns a
            // plain count.
            const auto count = [&]() -> Result<std::size_t> {
                TRY(await(events));
                return system_call(call);
            }();
            if (count)
                return *count;
            if (count.error().code != std::errc::operation_would_block) {
                failure_ = count.error();
                error = asio::error::operation_aborted;
                return 0;
            }
        }
    }

    executor_type executor_;
    Descriptor socket_;
    std::optional<Clock::time_point> deadline_;
    std::optional<Error> failure_;
};

struct Address {
    std::uint16_t port = 0;
    std::string path;
};

Result<Address> parse_address(std::string_view url) {
    // A missing prefix leaves an empty text, which yields no port and so ends in the same failure
    // as a malformed one.
    const auto parts = split_once(strip_prefix(url, "ws://127.0.0.1:").value_or(""), '/');
    const auto port = parts ? parse_integer<std::uint16_t>(parts->first) : std::nullopt;
    if (!port)
        return fail("not a WebSocket address on this machine: {}", quote_for_message(url));
    // Puts back the slash that the split took: "9222/a" gives port 9222 and path "/a", and "9222/"
    // gives the path "/".
    return Address{*port, fmt::format("/{}", parts->second)};
}

/// Does not wait: a refusal shows when the socket is first written to.
Result<Descriptor> begin_connecting(std::uint16_t port) {
    Descriptor socket = TRY(Descriptor::adopt(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)));
    const sockaddr_in peer{.sin_family = AF_INET, .sin_port = htons(port), .sin_addr = {htonl(INADDR_LOOPBACK)}};
    // EINPROGRESS is the usual answer of a non-blocking socket. The first wait for POLLOUT then
    // lasts until the connection is made or refused, so the handshake's deadline covers connecting
    // too.
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == -1 && errno != EINPROGRESS)
        return os_error();
    return socket;
}

}  // namespace

// The order of the members matters: the stream takes its executor from the context, and
// `transport` refers into the stream. The state lives on the heap, so that reference survives a
// move of the WebSocket.
struct WebSocket::State {
    explicit State(Descriptor socket) : stream(context.get_executor(), std::move(socket)) {}

    /// Beast wants one even for blocking calls. It is never run.
    asio::io_context context;
    beast::websocket::stream<Transport, /*deflateSupported=*/false> stream;
    Transport& transport = stream.next_layer();
};

WebSocket::WebSocket(std::unique_ptr<State> state) : state_(std::move(state)) {}
WebSocket::WebSocket(WebSocket&&) noexcept = default;
WebSocket& WebSocket::operator=(WebSocket&&) noexcept = default;
WebSocket::~WebSocket() = default;

Result<WebSocket> WebSocket::connect(std::string_view url, milliseconds timeout) {
    const Address address = TRY(parse_address(url));
    Descriptor socket = TRY(begin_connecting(address.port));
    auto state = std::make_unique<State>(std::move(socket));
    // Each message goes out as a single frame, however long it is.
    state->stream.auto_fragment(false);
    // Must come before the handshake, which makes the first write and with it the first wait.
    state->transport.limit_to(timeout);
    error_code error;
    state->stream.handshake(fmt::format("127.0.0.1:{}", address.port), address.path, error);
    if (error)
        return state->transport.explain(error);
    return WebSocket(std::move(state));
}

// The stream stays in Beast's default mode, which marks messages as text. A write that runs out of
// time may have sent part of a frame, after which the connection cannot carry another message.
Result<void> WebSocket::send_text(std::string_view text, milliseconds timeout) {
    state_->transport.limit_to(timeout);
    error_code error;
    state_->stream.write(asio::buffer(text.data(), text.size()), error);
    if (error)
        return state_->transport.explain(error);
    return {};
}

Result<std::optional<std::string>> WebSocket::receive_text(std::optional<milliseconds> timeout) {
    // Set once for the whole loop, so that skipped messages do not extend the wait.
    state_->transport.limit_to(timeout);
    while (true) {
        std::string message;
        auto buffer = asio::dynamic_buffer(message);
        error_code error;
        state_->stream.read(buffer, error);
        // The peer may end with a closing handshake or just drop the connection. Both count as the
        // end of the messages, not as a failure.
        if (error == beast::websocket::error::closed || error == asio::error::eof)
            return std::nullopt;
        if (error)
            return state_->transport.explain(error);
        // A binary message is dropped, and the next round starts with an empty buffer.
        if (state_->stream.got_text())
            return message;
    }
}

}  // namespace kvaro::platform
