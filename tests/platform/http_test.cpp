/*
 * Runs the HTTP client against local servers and checks what goes over the wire, what comes back
 * and how a call ends. The first group uses a fresh fake server for each test, which records
 * requests and can answer, stall, cut a body short or stay silent. It covers redirects, decoding,
 * cancellation, idle limits, and the caps on exchanges and descriptors. The last group counts the
 * connections that a small socket server accepts, to show when calls that share connections reuse
 * one. Where threads are involved, a test waits for a state the server can observe before it acts,
 * so the order of events is known.
 */
#include "platform/http.h"

#include <atomic>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/cancellation.h"
#include "base/text.h"
#include "platform/descriptor_limit.h"
#include "platform/files.h"
#include "support/fake_server.h"
#include "support/matchers.h"
#include "support/sandbox.h"

namespace kvaro::testing {
namespace {

using namespace std::literals;
using platform::HttpMethod;
using platform::HttpRequest;
using platform::send;
using ::testing::AnyOf;
using ::testing::Each;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using Response = FakeServer::Response;
using Clock = std::chrono::steady_clock;

// The idle limit of the silence tests. Their sleeps are fractions or multiples of it: idle / 4 is
// 75 ms, well inside the limit, and 3 * idle is 900 ms, well past it.
constexpr auto idle = 300ms;

Response redirect(int status, const std::string& url) {
    return {.status = status, .headers = {{"Location", url}}, .body = "moved"};
}

class Http : public ::testing::Test {
protected:
    FakeServer server;
};

TEST_F(Http, SendsMethodPathAndBodyAsGivenAndPastAnyProxy) {
    // The proxy address refuses connections, so a request that obeyed the variable would fail
    // instead of reaching the server.
    set_environment("http_proxy", server.refusing_url());
    // The PUT body has a zero byte in the middle, so it arrives whole only if its length is
    // carried along and not found by a terminator.
    const std::tuple<HttpMethod, std::string, std::string> cases[] = {
        {HttpMethod::Get, "GET", ""},
        {HttpMethod::Delete, "DELETE", ""},
        {HttpMethod::Post, "POST", ""},
        {HttpMethod::Put, "PUT", "a\0b"s},
        {HttpMethod::Patch, "PATCH", std::string(3'000'000, 'x')},
    };
    for (const auto& [method, name, body] : cases) {
        SCOPED_TRACE(name);
        // No answer is registered for this path, hence the 404. An error status is still a
        // successful send; the target must arrive with its dots and escapes untouched.
        EXPECT_EQ(MUST(send({method, server.url("/a/../%2f?q=+"), {{"Empty", ""}}, body})).status(), 404);
        const auto seen = server.requests().back();
        EXPECT_EQ(seen.method, name);
        EXPECT_EQ(seen.target, "/a/../%2f?q=+");
        // EXPECT_TRUE keeps a failure from printing three million bytes.
        EXPECT_TRUE(seen.body == body);
        EXPECT_EQ(seen.header("Empty"), "");
        EXPECT_EQ(seen.header("Content-Type"), std::nullopt);
        // Expect would make the client wait for the server's consent before it sends a large body.
        EXPECT_EQ(seen.header("Expect"), std::nullopt);
    }
}

TEST_F(Http, RefusesUnsafeRequestsBeforeSending) {
    // In order: a scheme other than HTTP, no scheme, a zero byte and a space in the address, then
    // a line break and a zero byte in a header value. The line break would otherwise add a header
    // of its own.
    const HttpRequest cases[] = {
        {.url = "file://" + put_file("secret")},
        {.url = "127.0.0.1:" + std::to_string(server.port())},
        {.url = server.url("/a\0b"s)},
        {.url = server.url("/a b")},
        {.url = server.url(), .headers = {{"Authorization", "secret\r\nInjected: 1"}}},
        {.url = server.url(), .headers = {{"Authorization", "secret\0"s}}},
    };
    for (const auto& request : cases)
        EXPECT_THAT(send(request), FailsWith(AllOf(StartsWith("builder error"), Not(::testing::HasSubstr("secret")))));
    // The errors alone would not show that nothing was sent; the empty record does.
    EXPECT_THAT(server.requests(), IsEmpty());
}

TEST_F(Http, NamesTheAddressWithoutItsSecrets) {
    auto url = server.refusing_url("/path?key=secret#secret");
    // The address now carries the word in its user part, query and fragment. The message may keep
    // just the host, port and path.
    url.insert("http://"sv.size(), "me:secret@");
    EXPECT_THAT(send({.url = url}), FailsWith("error sending request for url (" + server.refusing_url("/path") +
                                              "): Connection refused (os error 111)"));
}

TEST_F(Http, FollowsRedirectsKeepingTheTokenAtItsHost) {
    FakeServer other;
    // The first hop has a relative address and stays on the server, so the token goes along. The
    // second changes host and port, so the token is dropped, while method and body survive both
    // the 302 and the 307.
    server.on("PUT", "/first", redirect(302, "/second"));
    server.on("PUT", "/second", redirect(307, fmt::format("http://localhost:{}/third", other.port())));
    other.on("PUT", "/third", Response{.status = 201, .body = "arrived"});

    auto response = MUST(send({HttpMethod::Put, server.url("/first"), {{"Authorization", "Bearer t"}}, "content"}));
    EXPECT_EQ(response.status(), 201);
    // The headers must be those of the last answer, without the Location of the two redirects
    // before it.
    EXPECT_EQ(response.header("location"), std::nullopt);
    EXPECT_EQ(response.content_length(), 7U);
    EXPECT_THAT(response.read_body(), IsOkWith("arrived"));
    EXPECT_EQ(server.requests("/second").at(0).header("Authorization"), "Bearer t");
    EXPECT_EQ(other.requests().at(0).header("Authorization"), std::nullopt);
    EXPECT_EQ(other.requests().at(0).body, "content");
}

TEST_F(Http, FollowsNoRedirectForEverOrToAFile) {
    server.on("GET", "/loop", redirect(302, "/loop"));
    // The file exists, so the failure comes from refusing the scheme and not from a missing file.
    server.on("GET", "/file", redirect(302, "file://" + put_file("secret")));
    EXPECT_THAT(send({.url = server.url("/loop")}), FailsWith(StartsWith("error following redirect")));
    EXPECT_THAT(send({.url = server.url("/file")}), FailsWith(StartsWith("error sending request")));
}

TEST_F(Http, ABodyCutShortFailsTheReadAfterWhatArrived) {
    server.on("GET", "/", Response{.body = "half", .ending = FakeServer::Ending::CutShort});
    auto response = MUST(send({.url = server.url("/")}));
    // What arrived before the break is handed out first; the error waits for the next read.
    EXPECT_THAT(response.read_some(), IsOkWith("half"));
    EXPECT_THAT(response.read_some(), FailsWith(StartsWith("error decoding response body")));
}

TEST_F(Http, HandsOutALongBodyInSmallPieces) {
    constexpr size_t mebibyte = 1 << 20;
    std::vector<std::string> parts;
    // Each part repeats one letter, a different one from its neighbours, so a lost or swapped part
    // shows in the comparison.
    for (int part = 0; part < 64; ++part)
        parts.emplace_back(mebibyte, static_cast<char>('a' + part % 26));
    server.on("GET", "/", Response{.parts = FakeServer::in_parts(parts)});
    auto response = MUST(send({.url = server.url("/")}));
    std::string body;
    while (true) {
        const std::string_view piece = MUST(response.read_some());
        // An empty piece marks the end of the body.
        if (piece.empty())
            break;
        EXPECT_LE(piece.size(), 2 * mebibyte);
        body += piece;
    }
    EXPECT_TRUE(body == join(parts, "")) << "received " << body.size() << " bytes";
}

TEST_F(Http, DecodesTextByTheNamedCharset) {
    // The byte 0xE9 is é in ISO-8859-1 but an unfinished sequence in UTF-8, where it becomes
    // U+FFFD. Without a charset, or with an unknown one, the text is read as UTF-8. The
    // parameter's name matches in any case and its value may be quoted.
    const std::pair<std::string, std::string> cases[] = {
        {"text/plain", "caf\uFFFD"},
        {"text/plain; Charset=\"ISO-8859-1\"", "café"},
        {"text/plain;charset=unheard-of", "caf\uFFFD"},
    };
    for (const auto& [type, text] : cases) {
        server.on("GET", "/", Response{.headers = {{"Content-Type", type}}, .body = "caf\xE9"});
        EXPECT_THAT(MUST(send({.url = server.url("/")})).read_text(), IsOkWith(text)) << type;
    }
}

TEST_F(Http, AWaitEndsOnStopOrTimeout) {
    server.on("GET", "/head", FakeServer::hang);
    server.on("GET", "/body", Response{.ending = FakeServer::Ending::Stall});
    const auto stopped = FailsWith(cancelled().error().text);

    auto waiting = start_worker([&] { EXPECT_THAT(send({.url = server.url("/head")}), stopped); });
    ASSERT_TRUE(eventually([&] { return !server.requests("/head").empty(); }));
    // Assigning an empty thread asks the old one to stop and joins it, so the worker's expectation
    // has been checked before the test goes on.
    waiting = {};

    auto response = MUST(send({.url = server.url("/body")}));
    EXPECT_THAT(send({.url = server.url("/head"), .timeout = 20ms}), FailsWith(::testing::HasSubstr("Timeout")));
    // The response was obtained before this limit began, so it is the read of the stalled body
    // that the limit ends, with the same text as a stop.
    const TimeLimit limit(20ms);
    EXPECT_THAT(response.read_body(), stopped);
}

TEST_F(Http, SilenceEndsTheCallWhereverItFalls) {
    server.on("GET", "/head", FakeServer::hang);
    server.on("GET", "/body", Response{.body = "half", .ending = FakeServer::Ending::Stall});
    const auto silence = fmt::format("The server did not answer for {:g} seconds", idle.count() / 1000.0);
    const TimeLimit ample(patience);  // So that a wait for ever fails the test rather than hangs it.
    // The silence falls on connecting, on an unread request, on a 64 MiB upload and on the wait
    // for the headers. The second value is the address as the error shows it, without the query.
    const std::pair<HttpRequest, std::string> cases[] = {
        {{.url = server.full_url("/connect?key=secret")}, server.full_url("/connect")},
        {{.url = server.silent_url("/unread?key=secret")}, server.silent_url("/unread")},
        {{HttpMethod::Put, server.silent_url("/upload"), {}, std::string(64 << 20, 'x')}, server.silent_url("/upload")},
        {{.url = server.url("/head")}, server.url("/head")},
    };
    for (auto [request, shown] : cases) {
        SCOPED_TRACE(shown);
        request.idle_limit = idle;
        const auto start = Clock::now();
        EXPECT_THAT(send(request), FailsWith(fmt::format("error sending request for url ({}): {}", shown, silence)));
        // A call that gave up early would pass the check of the text, so the time is checked too.
        EXPECT_GE(Clock::now() - start, idle);
    }

    // Once the headers are in, silence is reported by the read and not by send, hence the other
    // prefix.
    auto response = MUST(send({.url = server.url("/body"), .idle_limit = idle}));
    EXPECT_THAT(response.read_some(), IsOkWith("half"));
    EXPECT_THAT(response.read_some(), FailsWith("error decoding response body: " + silence));
}

TEST_F(Http, NeitherASlowAnswerNorABusyReaderIsSilence) {
    // Twelve parts 75 ms apart take 900 ms, three times the limit, yet no single gap comes near
    // 300 ms.
    server.on("GET", "/trickle", Response{.parts = [left = 12]() mutable -> std::optional<std::string> {
                  std::this_thread::sleep_for(idle / 4);
                  return left-- > 0 ? std::optional("x"s) : std::nullopt;
              }});
    EXPECT_THAT(MUST(send({.url = server.url("/trickle"), .idle_limit = idle})).read_body(),
                IsOkWith(std::string(12, 'x')));

    const auto is_back = std::make_shared<std::atomic_bool>(false);
    // The first call gives "a". The second holds "b" back until the reader has returned, then 75
    // ms more, and the third ends the body.
    server.on("GET", "/later", Response{.parts = [is_back, sent = 0]() mutable -> std::optional<std::string> {
                  if (sent++ == 0)
                      return "a";
                  if (sent > 2 || !eventually([&] { return is_back->load(); }))
                      return std::nullopt;
                  std::this_thread::sleep_for(idle / 4);
                  return "b";
              }});
    auto response = MUST(send({.url = server.url("/later"), .idle_limit = idle}));
    EXPECT_THAT(response.read_some(), IsOkWith("a"));
    // The reader stays away for 900 ms with nothing arriving. Were that time counted, the next
    // read would fail at once instead of waiting 75 ms for "b".
    std::this_thread::sleep_for(3 * idle);
    *is_back = true;
    EXPECT_THAT(response.read_body(), IsOkWith("b"));
}

/// Calls to the silent address, each on a thread of its own, and the failures of those that have ended.
class SilentCalls {
public:
    SilentCalls(const FakeServer& server, size_t count) {
        for (size_t index = 0; index < count; ++index) {
            // The thread refers to the server and to this object, so both must outlive it.
            callers_.push_back(start_worker([&] {
                const auto response = send({.url = server.silent_url("/")});
                const std::scoped_lock lock(mutex_);
                // An answer is recorded as a failure text as well, so that a check of all the
                // texts catches it.
                failures_.push_back(response ? "it was answered" : response.error().text);
            }));
        }
    }

    size_t failed() {
        const std::scoped_lock lock(mutex_);
        return failures_.size();
    }

    /// Ends them all, and gives their failures.
    std::vector<std::string> stop() {
        // Every caller is asked to stop before any is joined. Clearing the vector alone would stop
        // and join them one by one, and their delays would add up.
        for (auto& caller : callers_)
            caller.request_stop();
        callers_.clear();
        // No lock is needed, as the threads that write here have been joined.
        return failures_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> failures_;
    // Declared last and so destroyed first: the threads are joined while the mutex and the list
    // they use still exist.
    std::vector<std::jthread> callers_;
};

TEST_F(Http, ThousandsOfSilentCallsHoldAFewConnectionsAndEndAtOnce) {
    // With a descriptor for each of the 3,000 calls, this limit would be exceeded.
    const DescriptorLimit limit(1024);
    SilentCalls calls(server, 3000);
    ASSERT_TRUE(eventually([&] { return server.silent_connections() == platform::most_exchanges; }));
    // Reaching the cap does not show that it holds; the pause gives further calls time to exceed
    // it.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(server.silent_connections(), platform::most_exchanges) << "The others wait their turn";
    EXPECT_EQ(calls.failed(), 0U);

    const auto start = Clock::now();
    const auto failures = calls.stop();
#if defined(__SANITIZE_THREAD__)
    // Joining 3,000 threads that ThreadSanitizer watches takes seconds of its own beside other tests.
    EXPECT_LT(Clock::now() - start, 10s);
#else
    EXPECT_LT(Clock::now() - start, 2s);
#endif
    EXPECT_THAT(failures, Each(cancelled().error().text));
    // Saving a file needs a descriptor, so this shows that the process can still open one.
    EXPECT_THAT(platform::save_file(sandbox_path("note.md"), "saved"), IsOk());
}

size_t open_descriptors() {
    // The count includes the descriptor through which the folder itself is being read.
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
}

TEST_F(Http, CallsShortOfDescriptorsFailAndGiveThemBack) {
    constexpr size_t count = 300;
    // Fewer than the exchanges that may run at once need.
    const DescriptorLimit limit(open_descriptors() + platform::most_exchanges);
    SilentCalls calls(server, count);
    // The sum reaches the count when no call is left waiting: each has either failed or holds a
    // silent connection.
    ASSERT_TRUE(eventually([&] { return calls.failed() + server.silent_connections() == count; }));
    EXPECT_GT(calls.failed(), 0U) << "No call ran short of descriptors";
    EXPECT_LT(calls.failed(), count);

    const auto short_of_descriptors =
        fmt::format("error sending request for url ({}): Too many open files (os error 24)", server.silent_url("/"));
    EXPECT_THAT(calls.stop(), Each(AnyOf(short_of_descriptors, cancelled().error().text)));
    EXPECT_THAT(platform::save_file(sandbox_path("note.md"), "saved"), IsOk());
}

TEST_F(Http, TheIdleLimitCountsOnlyOnceACallHasItsTurn) {
    // These take every turn there is, so the call below has to queue.
    SilentCalls others(server, platform::most_exchanges);
    ASSERT_TRUE(eventually([&] { return server.silent_connections() == platform::most_exchanges; }));

    std::atomic<bool> has_ended = false;
    std::string failure;
    Clock::time_point ended;
    const auto call = start_worker([&] {
        const auto response = send({.url = server.silent_url("/"), .idle_limit = idle});
        failure = response ? "it was answered" : response.error().text;
        ended = Clock::now();
        // Set last, so that whoever sees it true can also read the failure and the time written
        // before it.
        has_ended = true;
    });
    std::this_thread::sleep_for(3 * idle);
    EXPECT_FALSE(has_ended) << "Waiting for its turn is no silence of the server";

    // Taken before the others are stopped, so it is no later than the moment the call gets its
    // turn.
    const auto freed = Clock::now();
    others.stop();
    ASSERT_TRUE(eventually([&] { return has_ended.load(); }));
    EXPECT_GE(ended - freed, idle);
    EXPECT_THAT(failure, HasSubstr("The server did not answer for 0.3 seconds"));
}

}  // namespace
}  // namespace kvaro::testing

namespace kvaro::testing {
namespace {

// Answers `per_connection` requests on each connection that it takes, and then closes it without a word, as a server
// does with a connection that has been idle too long.
class ClosingServer {
public:
    explicit ClosingServer(int per_connection) : per_connection_(per_connection) {
        // The port is left at zero, so the system picks a free one, and getsockname reads it back.
        sockaddr_in loopback{.sin_family = AF_INET, .sin_addr = {htonl(INADDR_LOOPBACK)}};
        socklen_t size = sizeof loopback;
        auto* const name = reinterpret_cast<sockaddr*>(&loopback);
        if (bind(listener_, name, size) != 0 || listen(listener_, 4) != 0 || getsockname(listener_, name, &size) != 0)
            abandon_test("Cannot listen");
        port_ = ntohs(loopback.sin_port);
        server_ = std::jthread([this] { serve(); });
    }
    ~ClosingServer() {
        // Shutting the listener down wakes the blocked accept with an error, which ends serve. The
        // descriptor is closed after the join, so the thread never uses a closed one. A client
        // connection still open can keep recv, and with it the join, waiting, so clients must go
        // first.
        shutdown(listener_, SHUT_RDWR);
        server_.join();
        close(listener_);
    }
    ClosingServer(const ClosingServer&) = delete;
    ClosingServer& operator=(const ClosingServer&) = delete;

    std::string url() const { return fmt::format("http://127.0.0.1:{}/status", port_); }
    int connections() const { return connections_; }

private:
    void serve() {
        // One thread serves one connection at a time; another waits in the backlog until this one
        // closes. The answers are numbered across all connections.
        for (int answered = 0;;) {
            const int connection = accept(listener_, nullptr, nullptr);
            if (connection == -1)
                return;
            ++connections_;
            std::string received;
            char piece[4096];
            for (int request = 0; request < per_connection_;) {
                const auto count = recv(connection, piece, sizeof piece, 0);
                if (count <= 0)
                    break;
                received.append(piece, count);
                // A piece may end in the middle of a request, so the rest stays in the buffer
                // until its blank line arrives. Requests are told apart by that line alone, so
                // they must have no body.
                for (auto end = received.find("\r\n\r\n"); end != std::string::npos; end = received.find("\r\n\r\n")) {
                    received.erase(0, end + 4);
                    const auto body = fmt::format("answer {}", ++answered);
                    const auto answer =
                        fmt::format("HTTP/1.1 200 OK\r\nContent-Length: {}\r\n\r\n{}", body.size(), body);
                    // MSG_NOSIGNAL turns a write to a connection the client has closed into an
                    // error instead of a signal that ends the process.
                    send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
                    ++request;
                }
            }
            close(connection);
        }
    }

    int per_connection_;
    int listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int port_ = 0;
    std::atomic<int> connections_ = 0;
    std::jthread server_;
};

TEST(HttpConnections, KeepOneConnectionUntilTheServerClosesIt) {
    for (const int per_connection : {1, 3, 100}) {
        SCOPED_TRACE(fmt::format("{} answers a connection", per_connection));
        const ClosingServer server(per_connection);
        const auto connections = MUST(platform::HttpConnections::create());
        for (int exchange = 1; exchange <= 10; ++exchange) {
            // Between two exchanges the server may or may not have closed the connection yet.
            if (exchange % 2 == 0)
                std::this_thread::sleep_for(5ms);
            auto answer = send({.url = server.url(), .timeout = 10s, .connections = connections});
            ASSERT_THAT(answer, IsOk());
            // The number shows that each exchange reached the server exactly once, even where a
            // connection had just been closed.
            EXPECT_THAT(answer->read_body(), IsOkWith(fmt::format("answer {}", exchange)));
        }
        // Ten exchanges divided by the answers per connection, rounded up: 10 connections for 1, 4
        // for 3 and 1 for 100.
        EXPECT_EQ(server.connections(), (10 + per_connection - 1) / per_connection);
    }
}

TEST(HttpConnections, CallsFromManyThreadsTakeTurnsOnThem) {
    const ClosingServer server(1000);
    const auto connections = MUST(platform::HttpConnections::create());
    std::atomic<int> answered = 0;
    {
        // The end of this block joins the callers, so the counts below are final: 8 callers with
        // 25 calls each make 200.
        std::vector<std::jthread> callers;
        for (int caller = 0; caller < 8; ++caller)
            callers.emplace_back([&] {
                for (int call = 0; call < 25; ++call) {
                    auto answer = send({.url = server.url(), .timeout = 10s, .connections = connections});
                    if (answer && answer->read_body())
                        ++answered;
                }
            });
    }
    EXPECT_EQ(answered, 200);
    EXPECT_EQ(server.connections(), 1);
}

}  // namespace
}  // namespace kvaro::testing
