#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "json/value.h"
#include "platform/linux/descriptor.h"

namespace kvaro::testing {

/// Plays any web service over HTTP/1.1 on loopback. Each connection has a thread of its own and carries one request.
class FakeServer {
public:
    using Headers = std::vector<std::pair<std::string, std::string>>;

    enum class Scheme { Http, Https };

    struct Request {
        std::string method;
        /// The path and the query, as they were sent.
        std::string target;
        Headers headers;
        std::string body;

        std::string path() const;
        /// The name is compared without case.
        std::optional<std::string> header(std::string_view name) const;
        /// Decoded parameters of the target and of a form in the body.
        std::optional<std::string> query(std::string_view name) const;
        std::optional<std::string> form(std::string_view name) const;
        /// Null unless the body is JSON.
        Json json() const;
    };

    enum class Ending {
        Complete,
        /// The connection closes although more of the body was promised.
        CutShort,
        /// More of the body is promised, and never comes.
        Stall,
    };

    /// Gives the next piece of a body, or nothing after the last. It may wait, so that a test sets the pace.
    using Parts = std::function<std::optional<std::string>()>;

    struct Response {
        int status = 200;
        Headers headers;
        std::string body;
        /// Sent in place of `body`, in chunks unless `headers` has a Content-Length.
        Parts parts;
        Ending ending = Ending::Complete;
    };

    /// Runs on the connection's thread, perhaps several times at once. What it uses must outlive the server.
    using Handler = std::function<Response(const Request&)>;

    static Response json(const Json& body, int status = 200);
    static Parts in_parts(std::vector<std::string> parts);
    /// A handler that sends nothing for as long as the server lives.
    static Response hang(const Request& request);

    /// The certificate for HTTPS is one that no client trusts.
    explicit FakeServer(Scheme scheme);
    FakeServer() : FakeServer(Scheme::Http) {}

    uint16_t port() const;
    std::string url(std::string_view target = {}) const;
    /// An address that refuses connections for as long as the server lives.
    std::string refusing_url(std::string_view target = {}) const;
    /// An address that takes connections and never reads from them, for as long as the server lives.
    std::string silent_url(std::string_view target = {}) const;
    /// How many connections wait at `silent_url`.
    std::size_t silent_connections() const;
    /// An address where connecting never completes, since its queue is full and nobody takes from it.
    std::string full_url(std::string_view target = {}) const;

    /// A `path` that ends in `*` matches whatever follows. The latest matching route answers; without one, 404 does.
    void on(std::string method, std::string path, Handler handler);
    void on(std::string method, std::string path, Response response);
    /// The last response is repeated.
    void on_each(std::string method, std::string path, std::vector<Response> responses);

    /// In order of arrival. A request is recorded before it is answered. `path` is matched as a route's is.
    std::vector<Request> requests(std::string_view path = "*") const;

private:
    struct Route {
        std::string method;
        std::string path;
        Handler handler;
    };

    void accept_connections();
    Response answer(const Request& request);

    Scheme scheme_;
    platform::Descriptor listener_;
    platform::Descriptor refuser_;
    platform::Descriptor silent_;
    platform::Descriptor full_;
    platform::Descriptor filling_;

    mutable std::mutex mutex_;
    /// A deque, so that a running handler stays in place when a route is added.
    std::deque<Route> routes_;
    std::vector<Request> requests_;

    std::jthread acceptor_;
};

}  // namespace kvaro::testing
