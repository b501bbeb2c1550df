/*
 * Answers HTTP requests on loopback as routes tell it. One thread accepts connections and gives
 * each to a worker, which reads a request, records it, picks a route under the mutex, runs the
 * handler without it and sends the response. Further bound ports, from which nothing is accepted,
 * play servers that refuse, stay silent or have a full queue. Destroying the server stops and
 * joins the threads before the state they share goes away.
 */
#include "support/fake_server.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include <fmt/format.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "base/cancellation.h"
#include "base/text.h"
#include "base/utils.h"
#include "json/json.h"
#include "support/matchers.h"
#include "support/tls.h"

namespace kvaro::testing {
namespace {

using platform::Descriptor;
using Ending = FakeServer::Ending;
using Request = FakeServer::Request;
using Response = FakeServer::Response;
using Scheme = FakeServer::Scheme;

// Close-on-exec keeps programs that a test starts from inheriting a socket and holding its port or
// connection open.
constexpr int socket_flags = SOCK_CLOEXEC | SOCK_NONBLOCK;

Descriptor bind_free_port() {
    auto bound = MUST(Descriptor::adopt(socket(AF_INET, SOCK_STREAM | socket_flags, 0)));
    // The port is left at zero, which lets the kernel choose a free one. `port_of` finds out
    // which.
    const sockaddr_in loopback{.sin_family = AF_INET, .sin_addr = {htonl(INADDR_LOOPBACK)}};
    if (bind(bound.get(), reinterpret_cast<const sockaddr*>(&loopback), sizeof loopback) != 0)
        abandon_test("There is no free port");
    return bound;
}

void listen_on(const Descriptor& bound, int backlog) {
    if (listen(bound.get(), backlog) != 0)
        abandon_test("Cannot listen on a bound port");
}

/// Blocks until the kernel has queued the connection, which needs room in the listener's queue.
Descriptor connect_to(const Descriptor& listener) {
    // With SOCK_NONBLOCK, `connect` would return at once with EINPROGRESS and be taken for a
    // failure.
    auto connection = MUST(Descriptor::adopt(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)));
    sockaddr_in address{};
    socklen_t size = sizeof address;
    getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &size);
    if (connect(connection.get(), reinterpret_cast<const sockaddr*>(&address), size) != 0)
        abandon_test("Cannot connect to a listening port");
    return connection;
}

uint16_t port_of(const Descriptor& bound) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    getsockname(bound.get(), reinterpret_cast<sockaddr*>(&address), &size);
    return ntohs(address.sin_port);
}

std::string url_of(Scheme scheme, const Descriptor& bound, std::string_view target) {
    return fmt::format("{}://127.0.0.1:{}{}", scheme == Scheme::Https ? "https" : "http", port_of(bound), target);
}

bool matches(std::string_view pattern, std::string_view path) {
    const auto prefix = strip_suffix(pattern, "*");
    return prefix ? path.starts_with(*prefix) : path == pattern;
}

// When a header is repeated, the first one counts.
std::optional<std::string> find_header(const FakeServer::Headers& headers, std::string_view wanted) {
    for (const auto& [name, value] : headers) {
        if (equals_ignoring_ascii_case(name, wanted))
            return value;
    }
    return std::nullopt;
}

void wait_until_stopped() {
    while (sleep_for(patience)) {
    }
}

// One accepted connection, plain or under TLS. Reads go through `unread_`, since a read from the
// socket may bring more than the step at hand asked for.
class Connection {
public:
    Connection(Descriptor socket, Scheme scheme) : socket_(std::move(socket)) {
        // The TLS stream is built on the member, as the parameter has been moved from by now.
        if (scheme == Scheme::Https)
            tls_.emplace(socket_);
    }

    Result<Request> receive() {
        const auto request_line = TRY(read_line());
        const auto words = split(request_line, ' ');
        if (words.size() != 3)
            return fail("Not a request line: {}", request_line);
        Request request{.method = std::string(words[0]), .target = std::string(words[1])};
        request.headers = TRY(read_headers());
        // A client that sends this header may hold its body back until it is told to go on, so
        // this must come before the body is read.
        if (request.header("Expect") == "100-continue")
            TRY(write("HTTP/1.1 100 Continue\r\n\r\n"));
        // Chunks take precedence over a length. With neither, the body stays empty, and a length
        // that is no number counts as zero.
        if (request.header("Transfer-Encoding") == "chunked")
            request.body = TRY(read_chunks());
        else if (const auto length = request.header("Content-Length"))
            request.body = TRY(read(parse_integer<std::size_t>(*length).value_or(0)));
        return request;
    }

    Result<void> send(const Response& response) const {
        const bool is_complete = response.ending == Ending::Complete;
        const bool has_length = find_header(response.headers, "Content-Length").has_value();
        // A Content-Length among the headers means that the parts go out bare, and their sizes are
        // the test's business.
        const bool is_chunked = response.parts && !has_length;

        auto head = fmt::format("HTTP/1.1 {} \r\nConnection: close\r\n", response.status);
        for (const auto& [name, value] : response.headers)
            head += fmt::format("{}: {}\r\n", name, value);
        // An ending other than Complete promises one byte more than there is: the body "abc" goes
        // out with a Content-Length of 4, so the client keeps waiting for the fourth byte.
        if (is_chunked)
            head += "Transfer-Encoding: chunked\r\n";
        else if (!has_length)
            head += fmt::format("Content-Length: {}\r\n", response.body.size() + (is_complete ? 0 : 1));
        // The head goes out before the first part is asked for, so a client sees the status even
        // while `parts` waits.
        TRY(write(head + "\r\n"));

        if (!response.parts)
            return write(response.body);
        while (const auto part = response.parts()) {
            // An empty chunk would end the body.
            if (!part->empty())
                TRY(is_chunked ? write_chunk(*part) : write(*part));
        }
        // The empty chunk marks the end of the body. Leaving it out is what makes a chunked answer
        // cut short or stalled.
        return is_chunked && is_complete ? write_chunk({}) : Result<void>();
    }

private:
    Result<void> write(std::string_view bytes) const {
        return tls_ ? tls_->write_all(bytes) : socket_.write_all(bytes);
    }

    Result<void> read_more() {
        if (TRY(tls_ ? tls_->read_some(unread_) : socket_.read_some(unread_)) == 0)
            return fail("The client left");
        return {};
    }

    // Takes exactly `count` bytes and leaves the rest in `unread_` for the next step.
    Result<std::string> read(std::size_t count) {
        while (unread_.size() < count)
            TRY(read_more());
        auto bytes = unread_.substr(0, count);
        unread_.erase(0, count);
        return bytes;
    }

    Result<std::string> read_line() {
        while (!unread_.contains("\r\n"))
            TRY(read_more());
        // The line is taken first and its line break after it, so the caller gets the text alone.
        auto line = TRY(read(unread_.find("\r\n")));
        TRY(read(2));
        return line;
    }

    Result<FakeServer::Headers> read_headers() {
        FakeServer::Headers headers;
        while (true) {
            const auto line = TRY(read_line());
            const auto header = split_once(line, ':');
            if (!header)
                return headers;
            headers.emplace_back(header->first, trim(header->second));
        }
    }

    Result<std::string> read_chunks() {
        std::string body;
        while (true) {
            // Sizes are hexadecimal: "1a" announces 26 bytes. One that cannot be parsed counts as
            // zero and so ends the body.
            const auto size = parse_integer<std::size_t>(TRY(read_line()), 16).value_or(0);
            body += TRY(read(size));
            // Takes the line break after the chunk's bytes or, after the last chunk, the blank
            // line that closes the body.
            TRY(read_line());
            if (size == 0)
                return body;
        }
    }

    // "hello" becomes "5\r\nhello\r\n", and no bytes become "0\r\n\r\n", which ends the body.
    Result<void> write_chunk(std::string_view bytes) const {
        return write(fmt::format("{:x}\r\n{}\r\n", bytes.size(), bytes));
    }

    // Members are destroyed in reverse order, so the TLS stream goes while its descriptor is still
    // open.
    Descriptor socket_;
    std::optional<TlsStream> tls_;
    std::string unread_;
};

}  // namespace

std::string Request::path() const {
    // Without a query, `find` gives npos and the whole target is the path.
    return target.substr(0, target.find('?'));
}

std::optional<std::string> Request::header(std::string_view name) const {
    return find_header(headers, name);
}

std::optional<std::string> Request::query(std::string_view name) const {
    return url_query_param(target, name);
}

std::optional<std::string> Request::form(std::string_view name) const {
    // The question mark makes the body look like a target with a query, so both are parsed by the
    // same function.
    return url_query_param('?' + body, name);
}

Json Request::json() const {
    return json::parse<Json>(body).value_or(Json());
}

Response FakeServer::json(const Json& body, int status) {
    return {.status = status, .headers = {{"Content-Type", "application/json"}}, .body = json::to_text(body)};
}

FakeServer::Parts FakeServer::in_parts(std::vector<std::string> parts) {
    // The position lives in the closure, and copying the closure copies it. As `on_each` hands out
    // a copy of its stored response, each request gets the parts from the first one on.
    return [parts = std::move(parts), next = std::size_t{0}]() mutable {
        return next < parts.size() ? std::optional(parts[next++]) : std::nullopt;
    };
}

Response FakeServer::hang(const Request& /*request*/) {
    // The empty response below is not sent, since the worker checks for a stop before sending.
    wait_until_stopped();
    return {};
}

// A port that is bound but not listened on refuses connections, and no other test can take it. A queue of length
// zero still takes one connection, and after it nothing connects.
FakeServer::FakeServer(Scheme scheme)
    : scheme_(scheme),
      listener_(bind_free_port()),
      refuser_(bind_free_port()),
      silent_(bind_free_port()),
      full_(bind_free_port()) {
    listen_on(listener_, SOMAXCONN);
    listen_on(silent_, SOMAXCONN);
    listen_on(full_, 0);
    // Held as a member, since closing it could free the place that it takes in the queue.
    filling_ = connect_to(full_);
    if (scheme == Scheme::Https)
        TlsStream::prepare();
    // Comes last, when all that the thread uses is in place. `acceptor_` is also the last member,
    // so it is joined before the others are destroyed.
    acceptor_ = start_worker([this] { accept_connections(); });
}

uint16_t FakeServer::port() const {
    return port_of(listener_);
}

std::string FakeServer::url(std::string_view target) const {
    return url_of(scheme_, listener_, target);
}

std::string FakeServer::refusing_url(std::string_view target) const {
    return url_of(scheme_, refuser_, target);
}

std::string FakeServer::silent_url(std::string_view target) const {
    return url_of(scheme_, silent_, target);
}

std::size_t FakeServer::silent_connections() const {
    tcp_info info{};
    socklen_t size = sizeof info;
    getsockopt(silent_.get(), IPPROTO_TCP, TCP_INFO, &info, &size);
    // For a listener, the connections that wait to be taken.
    return info.tcpi_unacked;
}

std::string FakeServer::full_url(std::string_view target) const {
    return url_of(scheme_, full_, target);
}

void FakeServer::on(std::string method, std::string path, Handler handler) {
    // A test may add routes while workers look through them.
    const std::scoped_lock lock(mutex_);
    routes_.push_back({std::move(method), std::move(path), std::move(handler)});
}

void FakeServer::on(std::string method, std::string path, Response response) {
    on_each(std::move(method), std::move(path), {std::move(response)});
}

void FakeServer::on_each(std::string method, std::string path, std::vector<Response> responses) {
    // Handlers are copied and may run on several threads, so the count is atomic and shared by the
    // copies. With two responses, the calls get 0, 1, 1 and so on. `responses` must hold at least
    // one.
    on(std::move(method), std::move(path),
       [responses = std::move(responses), next = std::make_shared<std::atomic_size_t>()](const Request&) {
           return responses.at(std::min((*next)++, responses.size() - 1));
       });
}

std::vector<Request> FakeServer::requests(std::string_view path) const {
    const std::scoped_lock lock(mutex_);
    auto matching = requests_;
    std::erase_if(matching, [&](const Request& request) { return !matches(path, request.path()); });
    return matching;
}

void FakeServer::accept_connections() {
    // Workers are kept until accepting ends. Then each one is asked to stop and joined as the
    // vector is destroyed.
    std::vector<std::jthread> workers;
    while (platform::wait_until_ready(listener_, POLLIN)) {
        // The client may leave between the wait and this call. The listener does not block, so
        // that is an error to pass over and not a hang.
        auto accepted = Descriptor::adopt(accept4(listener_.get(), nullptr, nullptr, socket_flags));
        if (!accepted)
            continue;
        workers.push_back(start_worker([this, socket = std::move(*accepted)]() mutable {
            Connection connection(std::move(socket), scheme_);
            const auto request = connection.receive();
            // What cannot be read as a request is neither recorded nor answered. The connection
            // just closes.
            if (!request)
                return;
            const auto response = answer(*request);
            // For a stall the worker stays here to hold the socket open. With the other endings it
            // returns, which closes the connection.
            if (!stop_requested() && connection.send(response) && response.ending == Ending::Stall)
                wait_until_stopped();
        }));
    }
}

Response FakeServer::answer(const Request& request) {
    std::unique_lock lock(mutex_);
    requests_.push_back(request);
    // Searching from the back lets a test replace an earlier route by adding another for the same
    // path.
    const auto route = std::find_if(routes_.rbegin(), routes_.rend(), [&](const Route& candidate) {
        return candidate.method == request.method && matches(candidate.path, request.path());
    });
    if (route == routes_.rend())
        return {.status = 404, .body = fmt::format("No route for {} {}", request.method, request.target)};
    const auto& handler = route->handler;
    // A handler may wait for long. Under the lock it would hold up all other requests, and one
    // that called `on` or `requests` would deadlock.
    lock.unlock();
    return handler(request);
}

}  // namespace kvaro::testing
