#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "e2e/rig/child.h"
#include "json/value.h"
#include "platform/http.h"
#include "platform/linux/descriptor.h"

namespace kvaro::testing {

/// A loopback port for a server that cannot choose its own. It is bound but not listened on, so the system gives it to
/// nobody else, while a server that sets SO_REUSEADDR may still take it.
class ReservedPort {
public:
    ReservedPort();

    int number() const { return number_; }
    std::string address() const { return fmt::format("127.0.0.1:{}", number_); }

private:
    platform::Descriptor socket_;
    int number_ = 0;
};

/// WebKitWebDriver, attached to a program that the test starts itself so as to see its log and its exit. It keeps a
/// descriptor for every connection that its client closed, and stops accepting for good at its limit, so all the
/// commands go over one kept connection.
class WebDriver {
public:
    WebDriver();

    int process_id() const { return server_.id(); }
    /// What the program needs as WEBKIT_INSPECTOR_SERVER.
    std::string program_address() const { return program_port_.address(); }

    /// Fails until both the driver and the program are up.
    Result<void> open_session();

    /// The paths are relative to the session.
    Result<Json> get(std::string_view path) const;
    Result<Json> post(std::string_view path, const Json::Object& body) const;

private:
    /// A POST when there is a body, else a GET.
    Result<Json> command(const std::string& url, std::optional<std::string> body) const;

    ReservedPort program_port_;
    ReservedPort port_;
    Child server_;
    std::shared_ptr<platform::HttpConnections> connections_;
    std::string session_url_;
};

}  // namespace kvaro::testing
