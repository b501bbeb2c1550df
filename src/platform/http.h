#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

// Error texts name the address without its query and user name, and nothing else of a request, so they are safe to
// show and to log. Every wait ends when the thread's stop token fires, and none needs a descriptor to be ended.

namespace kvaro::platform {

/// Exchanges that run at once; the others wait their turn, in order. Each holds a socket and libcurl's descriptors for
/// waking it, so that a flood of them would otherwise use up what the process may open.
constexpr std::size_t most_exchanges = 32;

enum class HttpMethod { Get, Post, Put, Patch, Delete };

class HttpTransfer;

/// Connections kept from one exchange to the next, for a caller that talks to one server again and again: a server
/// that holds on to every connection its client closed then holds one. The exchanges that share them take turns, each
/// from its send to the end of its answer.
class HttpConnections {
public:
    static Result<std::shared_ptr<HttpConnections>> create();
    ~HttpConnections();
    HttpConnections(const HttpConnections&) = delete;
    HttpConnections& operator=(const HttpConnections&) = delete;

private:
    friend class HttpTransfer;
    struct Share;

    explicit HttpConnections(std::unique_ptr<Share> share);

    std::unique_ptr<Share> share_;
};

struct HttpHeader {
    std::string name;
    std::string value;
};

struct HttpRequest {
    HttpMethod method = HttpMethod::Get;
    /// http or https. The path is sent as it stands, dot segments included.
    std::string url;
    std::vector<HttpHeader> headers;
    std::string body;
    /// For the whole exchange, from the name lookup to the end of the answer's body.
    std::optional<std::chrono::milliseconds> timeout;
    /// How long a wait may pass without a byte moving either way, connecting included. A slow answer that keeps
    /// coming is never cut short, and time that nobody waits, while the reader is busy elsewhere, does not count.
    std::chrono::milliseconds idle_limit = std::chrono::seconds(60);
    /// Else the connection closes with the answer.
    std::shared_ptr<HttpConnections> connections;
};

/// An answer whose head has arrived. Its body is received only as it is read; dropping it closes the connection.
class HttpResponse {
public:
    explicit HttpResponse(std::unique_ptr<HttpTransfer> transfer);
    HttpResponse(HttpResponse&&) noexcept;
    HttpResponse& operator=(HttpResponse&&) noexcept;
    ~HttpResponse();

    int status() const;
    bool is_success() const { return status() >= 200 && status() <= 299; }
    /// The name is compared without case.
    std::optional<std::string> header(std::string_view name) const;
    std::optional<uint64_t> content_length() const;

    /// The next piece of the body, a mebibyte or so at most, valid until the next read; empty at the end. A body cut
    /// short fails.
    Result<std::string_view> read_some();
    /// The rest of the body.
    Result<std::string> read_body();
    /// The rest of the body, decoded by the charset that the answer names, else as UTF-8. Bad bytes become U+FFFD.
    Result<std::string> read_text();

private:
    std::unique_ptr<HttpTransfer> transfer_;
};

/// Waits for its turn among the exchanges, then for the head of the final answer, whatever its status. Redirects are
/// followed, but the Authorization header goes to the first host only. A header with a control character fails the
/// request before anything is sent.
Result<HttpResponse> send(HttpRequest request);

}  // namespace kvaro::platform
