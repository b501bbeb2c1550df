#include "e2e/rig/web_driver.h"

#include <memory>
#include <optional>

#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "json/json.h"
#include "support/matchers.h"

namespace kvaro::testing {
namespace {

/// A POST when there is a body, else a GET.
Result<std::string> http_request(const std::string& url, const std::optional<std::string>& body) {
    const std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    std::string response;
    const curl_write_callback append = [](char* bytes, size_t, size_t count, void* text) {
        static_cast<std::string*>(text)->append(bytes, count);
        return count;
    };
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_PROXY, "");
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, long{patience.count()});
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, append);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &response);
    if (body)
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body->c_str());
    if (const auto code = curl_easy_perform(curl.get()); code != CURLE_OK)
        return fail("{}: {}", url, curl_easy_strerror(code));
    return response;
}

Result<Json> send_command(const std::string& url, const std::optional<std::string>& body = {}) {
    const auto text = TRY(http_request(url, body));
    const auto response = TRY(json::parse(text));
    const auto& value = response["value"];
    if (const auto* error = value["error"].as_string())
        return fail("{}: {}", *error, value["message"].string_or(""));
    return value;
}

}  // namespace

ReservedPort::ReservedPort()
    : socket_(MUST(platform::Descriptor::adopt(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)))) {
    const int on = 1;
    sockaddr_in loopback{.sin_family = AF_INET, .sin_addr = {htonl(INADDR_LOOPBACK)}};
    auto* const name = reinterpret_cast<sockaddr*>(&loopback);
    socklen_t size = sizeof loopback;
    if (setsockopt(socket_.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        bind(socket_.get(), name, size) != 0 || getsockname(socket_.get(), name, &size) != 0)
        abandon_test("Cannot reserve a port");
    number_ = ntohs(loopback.sin_port);
}

WebDriver::WebDriver()
    : server_({"WebKitWebDriver",
               {"--host=127.0.0.1", fmt::format("--port={}", port_.number()), "--target=" + program_address()}}) {}

Result<void> WebDriver::open_session() {
    if (!server_.is_running())
        abandon_test("WebKitWebDriver has ended. Its log:\n" + server_.log());
    const auto url = fmt::format("http://{}/session", port_.address());
    const auto session = TRY(send_command(url, R"({"capabilities":{}})"));
    session_url_ = url + '/' + session["sessionId"].string_or("") + '/';
    return {};
}

Result<Json> WebDriver::get(std::string_view path) const {
    return send_command(session_url_ + std::string(path));
}

Result<Json> WebDriver::post(std::string_view path, const Json::Object& body) const {
    return send_command(session_url_ + std::string(path), json::to_text(Json(body)));
}

}  // namespace kvaro::testing
