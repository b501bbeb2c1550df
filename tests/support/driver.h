#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/function_ref.h"
#include "base/result.h"
#include "json/value.h"
#include "platform/process.h"

namespace kvaro::testing {

/// A command's arguments: members, as in `{{"path", path}}`, or JSON text that is sent as it stands.
struct Arguments {
    Arguments() = default;
    Arguments(std::initializer_list<Json::Object::value_type> members) : Arguments(Json::Object(members)) {}
    Arguments(const Json::Object& members);
    Arguments(const char* json_text) : text(json_text) {}
    Arguments(std::string json_text) : text(std::move(json_text)) {}

    std::string text = "{}";
};

/// Where a request claims to come from. What is absent is left to the driver: our page in the main window.
struct Sender {
    std::optional<std::string> window;
    std::optional<std::string> url;
};

struct Isolated {
    /// Shell text that may mount things and change the working folder.
    std::string preparation;
};

/// Whether this machine lets us make namespaces.
bool can_isolate();

/// A running kvaro-driver in the test's sandbox. A wait that the driver never ends fails the test, with its log.
class Driver {
public:
    enum class RequestId : uint64_t {};

    explicit Driver(const platform::Environment& environment = {});
    /// Starts in a mount namespace of its own, once the shell text has run there as root. See `can_isolate`.
    explicit Driver(const Isolated& isolated);
    /// Quits if the test has not, and expects a clean exit, so that no crash or sanitizer report goes unseen.
    ~Driver();

    /// The reply's bytes, or the command's error.
    Result<std::string> call(std::string_view command, const Arguments& arguments = {}, const Sender& sender = {});

    /// The two halves of `call`, for commands that overlap.
    RequestId send(std::string_view command, const Arguments& arguments = {}, const Sender& sender = {});
    Result<std::string> await(RequestId request);
    /// The reply if it has come, without waiting.
    std::optional<Result<std::string>> take_reply(RequestId request);
    /// Whether the reply has come, leaving it to be taken.
    bool has_reply(RequestId request) const;

    /// The payload's bytes of the oldest event of this name that has not been taken yet.
    std::string next_event(const std::string& name);

    void deep_link(std::string_view url);
    void send_line(std::string line);

    int process_id() const { return process_.id(); }
    /// Whether it has ended, as after a Quit that a command asked for.
    bool has_ended() const { return process_.try_wait().has_value(); }

    /// Ends the input and gives the exit code, or 128 plus the number of a fatal signal.
    int quit();

    /// Every line so far that was neither a reply nor an event, from both outputs. Complete after `quit`.
    std::vector<std::string> log_lines() const;

private:
    void read_outputs();
    bool take_message(std::string_view line);
    std::unique_lock<std::mutex> wait_until(FunctionRef<bool()> arrived, std::string_view what);

    platform::Process process_;
    uint64_t request_count_ = 0;
    bool has_quit_ = false;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<RequestId, Result<std::string>> replies_;
    std::map<std::string, std::deque<std::string>> events_;
    std::vector<std::string> log_lines_;
    bool outputs_ended_ = false;

    std::jthread reader_;
};

}  // namespace kvaro::testing
