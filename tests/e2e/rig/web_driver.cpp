/*
 * Speaks WebDriver's JSON over HTTP to a WebKitWebDriver child. Constructing it starts the driver
 * on one reserved port and gives it a second one as the target, where the program is to be found.
 * open_session has to succeed before get and post, which append their paths to the session's URL.
 */
#include "e2e/rig/web_driver.h"

#include <optional>

#include <netinet/in.h>
#include <sys/socket.h>

#include "app/web.h"
#include "json/json.h"
#include "support/matchers.h"

namespace kvaro::testing {

ReservedPort::ReservedPort()
    : socket_(MUST(platform::Descriptor::adopt(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)))) {
    const int on = 1;
    // The port is left at zero, so bind picks a free one, and getsockname then writes that choice
    // back into this same structure.
    sockaddr_in loopback{.sin_family = AF_INET, .sin_addr = {htonl(INADDR_LOOPBACK)}};
    auto* const name = reinterpret_cast<sockaddr*>(&loopback);
    socklen_t size = sizeof loopback;
    // SO_REUSEADDR has to be set before bind, and here as well as in the server: Linux shares a
    // port only between sockets that both set it.
    if (setsockopt(socket_.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        bind(socket_.get(), name, size) != 0 || getsockname(socket_.get(), name, &size) != 0)
        abandon_test("Cannot reserve a port");
    number_ = ntohs(loopback.sin_port);
}

WebDriver::WebDriver()
    : server_({"WebKitWebDriver",
               {"--host=127.0.0.1", fmt::format("--port={}", port_.number()), "--target=" + program_address()}}),
      connections_(MUST(platform::HttpConnections::create())) {}

Result<void> WebDriver::open_session() {
    // A driver that has ended will not come back, so the test stops here instead of retrying until
    // its patience runs out.
    if (!server_.is_running())
        abandon_test("WebKitWebDriver has ended. Its log:\n" + server_.log());
    const auto url = fmt::format("http://{}/session", port_.address());
    const auto session = TRY(command(url, R"({"capabilities":{}})"));
    session_url_ = url + '/' + session["sessionId"].string_or("") + '/';
    return {};
}

Result<Json> WebDriver::get(std::string_view path) const {
    return command(session_url_ + std::string(path), std::nullopt);
}

Result<Json> WebDriver::post(std::string_view path, const Json::Object& body) const {
    return command(session_url_ + std::string(path), json::to_text(Json(body)));
}

Result<Json> WebDriver::command(const std::string& url, std::optional<std::string> body) const {
    // Settled before the body is moved into the request.
    const auto method = body ? HttpMethod::Post : HttpMethod::Get;
    auto answer = TRY(platform::send({.method = method,
                                      .url = url,
                                      .body = std::move(body).value_or(""),
                                      .timeout = patience,
                                      .connections = connections_}));
    const auto response = TRY(read_record<Json>(answer));
    const auto& value = response["value"];
    if (const auto* error = value["error"].as_string())
        return fail("{}: {}", *error, value["message"].string_or(""));
    return value;
}

}  // namespace kvaro::testing
