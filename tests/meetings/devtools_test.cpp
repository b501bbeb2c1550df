#include "meetings/devtools.h"

#include <atomic>
#include <functional>
#include <utility>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "base/cancellation.h"
#include "meetings/chromium_tab.h"
#include "support/fake_server.h"
#include "support/matchers.h"
#include "support/meeting_rig.h"
#include "support/sandbox.h"

namespace kvaro::testing {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using namespace std::chrono_literals;

/// Accepts one connection and plays `script` on it. The script is cut short when the client leaves.
class ScriptedTab {
public:
    using Stream = boost::beast::websocket::stream<tcp::socket, false>;

    explicit ScriptedTab(std::function<void(ScriptedTab&)> script)
        : thread_([this, play = std::move(script)] {
              try {
                  acceptor_.accept(stream_.next_layer());
                  stream_.accept();
                  play(*this);
              } catch (const boost::system::system_error&) {
              }
              stream_.next_layer().close();
          }) {}

    /// Answers each command with the next of `replies`, and hangs up on the one after.
    explicit ScriptedTab(std::vector<std::string> replies)
        : ScriptedTab([replies](ScriptedTab& tab) {
              for (const std::string& reply : replies) {
                  tab.receive();
                  tab.send(reply);
              }
              tab.receive();
          }) {}

    ~ScriptedTab() { ::shutdown(acceptor_.native_handle(), SHUT_RDWR); }

    std::string url() const { return fmt::format("ws://127.0.0.1:{}/page/1", acceptor_.local_endpoint().port()); }

    Stream& stream() { return stream_; }
    void send(std::string_view text) { stream_.write(asio::buffer(text)); }
    void receive() {
        std::string command;
        auto buffer = asio::dynamic_buffer(command);
        stream_.read(buffer);
        commands_.push_back(command);
    }

    /// Waits for the script to end.
    std::vector<std::string> commands() {
        thread_.join();
        return commands_;
    }

private:
    asio::io_context context_;
    tcp::acceptor acceptor_{context_, {asio::ip::address_v4::loopback(), 0}};
    Stream stream_{context_};
    std::vector<std::string> commands_;
    std::jthread thread_;
};

using Replies = std::vector<std::string>;

Json target(std::string_view type, std::string_view url, Json tab) {
    return Json::Object{{"type", type}, {"url", url}, {"webSocketDebuggerUrl", std::move(tab)}};
}

TEST(DevTools, ChoosesAmongThePagesThatCanBeSteered) {
    FakeServer browser;
    const auto port = browser.port();
    const auto list = [&](Json::Array targets) { browser.on("GET", "/json/list", FakeServer::json(targets)); };
    EXPECT_THAT(cdp_find_page_target(port), Not(IsOk()));

    list({target("iframe", "https://meet.test/", "frame"), target("page", "https://meet.test/", nullptr)});
    EXPECT_THAT(cdp_find_page_target(port), FailsWith("no page in Chrome debugger yet"));
    EXPECT_THAT(cdp_find_meet_target(port, "meet.test"), FailsWith("no Meet tab in Chrome debugger yet"));

    list({target("page", "https://MEET.test/", "first"), target("page", "https://a.test/?to=meet.test", "second")});
    EXPECT_THAT(cdp_find_page_target(port), IsOkWith("first"));
    EXPECT_THAT(cdp_find_meet_target(port, "meet.test"), IsOkWith("second"));
    EXPECT_THAT(cdp_tab_shows(port, "first", {"b.test", "meet.test"}), IsOkWith(true));
    EXPECT_THAT(cdp_tab_shows(port, "first", {"a.test"}), IsOkWith(false));
}

TEST(DevTools, GrantsTheDevicesOnlyToAnOriginThatWasReached) {
    const std::string grant = R"({"id":2,"method":"Browser.grantPermissions","params":)"
                              R"({"origin":"https://m.test","permissions":["audioCapture","videoCapture"]}})";
    const struct {
        std::string url, reply;
        Result<void> outcome;
        Replies later_commands;
    } cases[] = {
        {"https://m.test/a?b", R"({"id":1,"result":{}})", {}, {grant}},
        {"https://m.test", R"({"id":1,"error":{}})", {}, {grant}},
        {"https://m.test", R"({"id":1,"result":{"errorText":"net::ERR_ABORTED"}})", {}, {grant}},
        {"https://m.test", R"({"id":1,"result":{"errorText":"net::X"}})", fail("CDP navigation failed: net::X"), {}},
        {"about:blank", R"({"id":1,"result":{}})", {}, {}},
        {"HTTPS://m.test", R"({"id":1,"result":{}})", {}, {}},
    };
    for (auto [url, reply, outcome, commands] : cases) {
        ScriptedTab tab(Replies{reply});
        EXPECT_EQ(cdp_navigate_and_grant(tab.url(), url), outcome) << reply;
        commands.insert(commands.begin(), R"({"id":1,"method":"Page.navigate","params":{"url":")" + url + "\"}}");
        EXPECT_EQ(tab.commands(), commands) << reply;
    }
}

TEST(DevTools, JudgesTheReplyToAScript) {
    const struct {
        std::string reply;
        std::string_view failure;
        bool has_run;
    } cases[] = {
        {R"({"id":2,"error":null,"result":{"result":{"value":"a"}}})", "CDP error: ", false},
        {R"({"id":2,"result":{"exceptionDetails":{},"result":{"value":"a"}}})", "Meet script: ", false},
        {R"({"id":2,"result":{"result":{"value":1}}})", "CDP expected string value: ", true},
        {R"({"id":2})", "CDP expected string value: ", true},
    };
    for (const auto& [reply, failure, has_run] : cases) {
        const Replies replies{R"({"id":1})", reply};
        const Error error{std::string(failure) + reply};
        EXPECT_THAT(cdp_evaluate(ScriptedTab(replies).url(), "f()"), FailsWith(error.text));
        EXPECT_EQ(cdp_run_script(ScriptedTab(replies).url(), "f()"), has_run ? Result<void>() : fail(error));
    }
}

TEST(DevTools, FindsItsReplyAmongOtherMessages) {
    const std::string large(3'000'000, 'x');
    ScriptedTab tab([&](ScriptedTab& self) {
        self.receive();
        self.send(R"({"id":1})");
        self.receive();
        for (const char* noise : {"{", "", R"({"method":"e"})", R"({"id":1})", R"({"id":2.0})", R"({"id":"2"})"})
            self.send(noise);
        self.stream().ping({});
        self.stream().binary(true);
        self.send(R"({"id":2})");
        self.stream().binary(false);
        self.send(R"({"id":2,"result":{"result":{"value":"\u00e9)" + large + "\"}}}");
        self.receive();
    });
    EXPECT_TRUE(cdp_evaluate(tab.url(), large) == "é" + large);
    EXPECT_TRUE(tab.commands() ==
                (Replies{R"({"id":1,"method":"Runtime.enable","params":{}})",
                         R"({"id":2,"method":"Runtime.evaluate","params":{"awaitPromise":true,"expression":")" + large +
                             R"(","userGesture":false}})"}));
}

TEST(DevTools, TellsWhyNoReplyCame) {
    std::stop_source quit;
    const CancellationScope scope(quit.get_token());
    const auto chatter = [](ScriptedTab& tab) {
        while (true)
            tab.send("{}");
    };
    const auto interrupt = [&](ScriptedTab& tab) {
        quit.request_stop();
        tab.receive();
    };
    const struct {
        std::function<void(ScriptedTab&)> after_command;
        CdpTimeouts timeouts;
        std::string failure;
    } cases[] = {
        {&ScriptedTab::receive, {.read = 20ms}, "CDP read timeout"},
        {chatter, {.read = 1h, .response = 50ms}, "CDP response timeout"},
        {[](ScriptedTab&) {}, {}, "CDP connection closed"},
        {[](ScriptedTab& tab) { tab.stream().close({}); }, {}, "CDP connection closed"},
        {interrupt, {1h, 1h}, cancelled().error().text},
    };
    for (const auto& each : cases) {
        ScriptedTab tab([&](ScriptedTab& self) {
            self.receive();
            each.after_command(self);
        });
        EXPECT_THAT(MUST(CdpConnection::create(tab.url(), each.timeouts)).call("Ask"), FailsWith(each.failure));
    }
}

TEST(DevTools, ConnectsOnlyToAWebSocketOnThisMachine) {
    FakeServer server;
    const auto as_tab = [](std::string url) { return url.replace(0, 4, "ws"); };
    const std::pair<std::string, std::string> cases[] = {
        {as_tab(server.refusing_url("/page")), "Connection refused"},
        {as_tab(server.url("/page")), "The WebSocket handshake was declined"},
        {"ws://192.0.2.1:9222/page", "not a WebSocket address"},
        {"ws://127.0.0.1:80@example.test/page", "not a WebSocket address"},
    };
    for (const auto& [tab, cause] : cases)
        EXPECT_THAT(cdp_run_script(tab, ""), FailsWith(StartsWith("CDP WebSocket: " + cause)));

    server.on("GET", "/page", FakeServer::hang);
    const TimeLimit limit(20ms);
    EXPECT_THAT(cdp_run_script(as_tab(server.url("/page")), ""), FailsWith(HasSubstr("cancelled")));
}

TEST(DevTools, AKeptConnectionIsReadUntilItIsDropped) {
    std::atomic<bool> all_sent = false;
    ScriptedTab tab([&](ScriptedTab& self) {
        for (const char* reply : {R"({"id":1})", R"({"id":2})", R"({"id":3})"}) {
            self.receive();
            self.send(reply);
        }
        // More than the sockets' buffers hold.
        for (int count = 0; count < 32; ++count)
            self.send(std::string(1'000'000, ' '));
        all_sent = true;
        self.receive();
    });
    {
        const auto script = MUST(NewDocumentScript::create(tab.url(), "f()"));
        EXPECT_TRUE(eventually([&] { return all_sent.load(); }));
    }
    EXPECT_THAT(
        tab.commands(),
        ElementsAre(R"({"id":1,"method":"Page.enable","params":{}})",
                    R"json({"id":2,"method":"Page.addScriptToEvaluateOnNewDocument","params":{"source":"f()"}})json",
                    R"({"id":3,"method":"Target.setAutoAttach","params":{"autoAttach":true,"flatten":true,)"
                    R"("waitForDebuggerOnStart":true}})"));
}

TEST(DevTools, AKeptConnectionGivesTheScriptToEachFrameBeforeItStarts) {
    const auto attached = [](const char* session, const char* type) {
        return fmt::format(R"({{"method":"Target.attachedToTarget","params":{{"sessionId":"{}",)"
                           R"("targetInfo":{{"type":"{}"}},"waitingForDebugger":true}}}})",
                           session, type);
    };
    ScriptedTab tab([&](ScriptedTab& self) {
        for (const char* reply : {R"({"id":1})", R"({"id":2})", R"({"id":3})"}) {
            self.receive();
            self.send(reply);
        }
        self.send(R"({"method":"Target.attachedToTarget","params":{}})");
        self.send(attached("frame", "iframe"));
        self.send(attached("worker", "worker"));
        for (int command = 0; command < 5; ++command)
            self.receive();
    });
    std::vector<std::string> commands;
    {
        const auto script = MUST(NewDocumentScript::create(tab.url(), "f()"));
        commands = tab.commands();
    }
    EXPECT_THAT(
        std::vector(commands.begin() + 3, commands.end()),
        ElementsAre(
            R"({"id":4,"method":"Page.enable","params":{},"sessionId":"frame"})",
            R"json({"id":5,"method":"Page.addScriptToEvaluateOnNewDocument","params":{"source":"f()"},"sessionId":"frame"})json",
            R"({"id":6,"method":"Target.setAutoAttach","params":{"autoAttach":true,"flatten":true,)"
            R"("waitForDebuggerOnStart":true},"sessionId":"frame"})",
            R"({"id":7,"method":"Runtime.runIfWaitingForDebugger","params":{},"sessionId":"frame"})",
            R"({"id":8,"method":"Runtime.runIfWaitingForDebugger","params":{},"sessionId":"worker"})"));
}

TEST(DevTools, SteersChromium) {
    const ChromiumTab chromium;
    const std::string& tab = chromium.address();

    const auto script = MUST(NewDocumentScript::create(tab, "window.early = location.host"));
    EXPECT_TRUE(eventually([&] { return cdp_navigate_and_grant(tab, MeetingRig::meet_link).has_value(); }));
    EXPECT_TRUE(eventually([&] { return cdp_evaluate(tab, "Promise.resolve(window.early)") == "meet.google.com"; }));
    EXPECT_THAT(cdp_run_script(tab, "throw 1"), FailsWith(StartsWith("Meet script: ")));
    EXPECT_THAT(cdp_navigate_and_grant(tab, "https://nowhere.test/"), FailsWith(HasSubstr("net::ERR_")));
}

}  // namespace
}  // namespace kvaro::testing
