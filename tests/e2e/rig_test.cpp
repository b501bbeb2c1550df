#include <string>
#include <thread>

#include <fmt/format.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "e2e/rig/window.h"
#include "platform/descriptor_limit.h"
#include "support/kept_connection.h"
#include "support/matchers.h"

namespace kvaro::testing {
namespace {

TEST(Rig, WorksThePageAsAUserWould) {
    Window window;
    window.evaluate("document.body.insertAdjacentHTML('beforeend', args[0])", {R"html(
        <button>Save</button>
        <dialog id="form">
          <label>Name <input value="old"></label>
          <button id="all">Save all</button>
          <button id="one">Save</button>
          <p>Row</p>
          <output id="said"></output>
        </dialog>)html"});
    // The page's policy runs no handler that is written into markup.
    window.evaluate(R"(void [
        ['input', 'keydown', (event) => event.key == 'Enter' && 'entered'],
        ['#all', 'click', () => 'all'],
        ['#one', 'click', () => 'saved'],
        ['p', 'dblclick', () => 'double'],
        ['p', 'contextmenu', (event) => (event.preventDefault(), 'menu')],
      ].forEach(([selector, type, answer]) =>
        form.querySelector(selector).addEventListener(type, (event) => (said.value = answer(event) || said.value))))");
    window.evaluate("form.showModal()");
    const Css said{"#said"};

    window.fill("Name", "Zoë ✓");
    window.type(" Ab-1?");
    window.expect_value("Name", "Zoë ✓ Ab-1?");
    window.press("Ctrl+a");
    window.type("new\n");
    window.expect_value("Name", "new");
    window.expect_text("entered", said);

    window.click("Save");
    window.expect_text("saved", said);
    window.double_click("Row");
    window.expect_text("double", said);
    window.right_click("Row");
    window.expect_text("menu", said);
    window.press("Escape");
    window.expect_gone("Save all");
}

// A server that answers `per_connection` requests on each connection that it takes, and then closes it without
// a word, as one does with a connection that has been idle too long.
class ClosingServer {
public:
    explicit ClosingServer(int per_connection) : per_connection_(per_connection) {
        sockaddr_in loopback{.sin_family = AF_INET, .sin_addr = {htonl(INADDR_LOOPBACK)}};
        socklen_t size = sizeof loopback;
        auto* const name = reinterpret_cast<sockaddr*>(&loopback);
        if (bind(listener_, name, size) != 0 || listen(listener_, 4) != 0 || getsockname(listener_, name, &size) != 0)
            abandon_test("Cannot listen");
        port_ = ntohs(loopback.sin_port);
        server_ = std::jthread([this] { serve(); });
    }
    ~ClosingServer() {
        shutdown(listener_, SHUT_RDWR);
        server_.join();
        close(listener_);
    }
    ClosingServer(const ClosingServer&) = delete;
    ClosingServer& operator=(const ClosingServer&) = delete;

    int port() const { return port_; }

private:
    void serve() const {
        for (int answered = 0;;) {
            const int connection = accept(listener_, nullptr, nullptr);
            if (connection == -1)
                return;
            std::string received;
            char piece[4096];
            for (int request = 0; request < per_connection_;) {
                const auto count = recv(connection, piece, sizeof piece, 0);
                if (count <= 0)
                    break;
                received.append(piece, count);
                for (auto end = received.find("\r\n\r\n"); end != std::string::npos; end = received.find("\r\n\r\n")) {
                    received.erase(0, end + 4);
                    const auto body = fmt::format("answer {}", ++answered);
                    const auto answer =
                        fmt::format("HTTP/1.1 200 OK\r\nContent-Length: {}\r\n\r\n{}", body.size(), body);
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
    std::jthread server_;
};

TEST(Rig, KeepsOneConnectionUntilTheServerClosesIt) {
    for (const int per_connection : {1, 3, 100}) {
        SCOPED_TRACE(fmt::format("{} answers a connection", per_connection));
        const ClosingServer server(per_connection);
        KeptConnection connection(server.port());
        for (int exchange = 1; exchange <= 10; ++exchange) {
            // Between two exchanges the server may or may not have closed the connection yet.
            if (exchange % 2 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            EXPECT_THAT(connection.exchange("/status", std::nullopt, patience),
                        IsOkWith(fmt::format("answer {}", exchange)));
        }
        EXPECT_EQ(connection.connections(), (10 + per_connection - 1) / per_connection);
    }
}

// A desktop lets each program open 1,024 files, and a long test asks the page thousands of times.
TEST(Rig, AsksThePageAsOftenAsATestNeedsWithinADesktopsLimitOnOpenFiles) {
    const DescriptorLimit desktop(1024);
    Window window;
    const auto ask = [&](int times) {
        for (int time = 0; time < times; ++time)
            ASSERT_EQ(window.evaluate("args[0] + 1", {time}).as_double(), time + 1);
    };
    ask(100);
    const int settled = window.open_descriptors().driver;
    ask(1500);
    const int after = window.open_descriptors().driver;
    fmt::print("The driver's open descriptors after 100 asks and after 1,600: {} and {}\n", settled, after);
    EXPECT_LE(after, settled + 4);
}

}  // namespace
}  // namespace kvaro::testing
