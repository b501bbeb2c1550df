/*
 * Runs the driver program as a child process and exchanges messages with it, one JSON object per
 * line. Requests are written by the calling thread, while a reader thread sorts what comes back
 * into replies by id, events by name and log lines. One mutex guards those three, and every line
 * wakes the waiting calls, which give up after `patience` or when the outputs end. `quit` closes
 * the input, so it has to come after the last request.
 */
#include "support/driver.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/cancellation.h"
#include "json/json.h"
#include "support/failure.h"
#include "support/matchers.h"

namespace kvaro::testing {
namespace {

using platform::Stream;

/// A line of the form `{"<first_key>":<first>,"<second_key>":<second>}`, cut up without parsing so that the bytes stay
/// as they were written.
struct Message {
    std::string_view first;
    std::string_view second;
};

// With the keys `id` and `ok`, `{"id":7,"ok":[1,2]}` gives `7` and `[1,2]`. The first comma of the
// line ends the first value, which therefore cannot contain one itself; commas in the second do no
// harm. Both views point into the caller's line and must not outlive it.
std::optional<Message> match(std::string_view line, std::string_view first_key, std::string_view second_key) {
    const auto opening = fmt::format(R"({{"{}":)", first_key);
    const auto middle = fmt::format(R"(,"{}":)", second_key);
    const auto comma = line.find(',');
    if (!line.starts_with(opening) || !line.ends_with('}') || comma == std::string_view::npos ||
        !line.substr(comma).starts_with(middle))
        return std::nullopt;
    line.remove_suffix(1);
    return Message{line.substr(opening.size(), comma - opening.size()), line.substr(comma + middle.size())};
}

platform::Process start(const platform::Command& command) {
    return MUST(platform::Process::start(command, {Stream::Pipe, Stream::Pipe, Stream::Pipe}));
}

platform::Command in_namespace(const std::string& preparation, const std::string& program) {
    // The program's path is passed as `$0`, so the shell does not parse it as script. `-e` stops
    // at a failed preparation, before the program starts, and `exec` replaces the shell, so that
    // the exit status is the program's own.
    return {"unshare", {"--map-root-user", "--mount", "sh", "-ec", preparation + "\nexec \"$0\"", program}};
}

}  // namespace

bool can_isolate() {
    // Tries a mount as well, since a machine may allow the namespace and still refuse that.
    const auto probe = platform::run(in_namespace("mount -t tmpfs none .", "true"));
    return probe && probe->status.success();
}

Arguments::Arguments(const Json::Object& members) : text(json::to_text(Json(members))) {}

// The reader starts last because it uses the process, the mutex and the maps. `reader_` is also
// the last member declared, so its thread is joined before any of them is destroyed.
Driver::Driver(const platform::Environment& environment)
    : process_(start({.program = KVARO_DRIVER_PATH, .environment = environment})),
      reader_(start_worker([this] { read_outputs(); })) {}

Driver::Driver(const Isolated& isolated)
    : process_(start(in_namespace(isolated.preparation, KVARO_DRIVER_PATH))),
      reader_(start_worker([this] { read_outputs(); })) {}

Driver::~Driver() {
    if (!has_quit_) {
        EXPECT_EQ(quit(), 0) << fmt::format("{}", fmt::join(log_lines(), "\n"));
    }
}

Result<std::string> Driver::call(std::string_view command, const Arguments& arguments, const Sender& sender) {
    return await(send(command, arguments, sender));
}

Driver::RequestId Driver::send(std::string_view command, const Arguments& arguments, const Sender& sender) {
    // Ids begin at 1, since the counter is raised before use; `take_message` files a reply with an
    // unreadable id under 0.
    auto line =
        fmt::format(R"({{"id":{},"cmd":{},"args":{})", ++request_count_, json::to_text(Json(command)), arguments.text);
    if (sender.window)
        line += R"(,"window":)" + json::to_text(*sender.window);
    if (sender.url)
        line += R"(,"url":)" + json::to_text(*sender.url);
    // In JSON a line feed can only be white space, as in arguments that were taken from a pretty file.
    std::ranges::replace(line, '\n', ' ');
    send_line(std::move(line) + '}');
    return RequestId{request_count_};
}

Result<std::string> Driver::await(RequestId request) {
    const auto lock = wait_until([&] { return replies_.contains(request); },
                                 fmt::format("reply to request {}", std::to_underlying(request)));
    // The lock from `wait_until` is still held here. Taking the reply removes it, so each request
    // can be awaited only once.
    return std::move(replies_.extract(request).mapped());
}

std::optional<Result<std::string>> Driver::take_reply(RequestId request) {
    const std::scoped_lock lock(mutex_);
    auto found = replies_.extract(request);
    if (!found)
        return std::nullopt;
    return std::move(found.mapped());
}

bool Driver::has_reply(RequestId request) const {
    const std::scoped_lock lock(mutex_);
    return replies_.contains(request);
}

std::string Driver::next_event(const std::string& name) {
    const auto lock = wait_until([&] { return !events_[name].empty(); }, "event " + name);
    auto payload = std::move(events_[name].front());
    events_[name].pop_front();
    return payload;
}

void Driver::deep_link(std::string_view url) {
    send_line(json::to_text(Json(Json::Object{{"deepLink", url}})));
}

void Driver::send_line(std::string line) {
    MUST(process_.write_input(std::move(line) + '\n'));
}

int Driver::quit() {
    has_quit_ = true;
    process_.close_input();
    if (!MUST(process_.wait_for(patience))) {
        ADD_FAILURE() << "The driver did not quit";
        process_.kill();
    }
    const auto status = MUST(process_.wait());
    std::unique_lock lock(mutex_);
    // The process may be gone before the reader has seen its last lines; without this wait the log
    // could be cut short.
    changed_.wait_for(lock, patience, [&] { return outputs_ended_; });
    // A driver that had to be killed by signal 9 gives 128 + 9 = 137.
    return status.code.value_or(128 + status.signal);
}

std::vector<std::string> Driver::log_lines() const {
    const std::scoped_lock lock(mutex_);
    return log_lines_;
}

void Driver::read_outputs() {
    std::ignore = process_.read_lines([&](platform::Channel channel, std::string line) {
        const std::scoped_lock lock(mutex_);
        // The error output is never searched for messages, so a line there is logged even if it
        // looks like a reply.
        if (channel == platform::Channel::Error || !take_message(line))
            log_lines_.push_back(std::move(line));
        changed_.notify_all();
    });
    const std::scoped_lock lock(mutex_);
    outputs_ended_ = true;
    changed_.notify_all();
}

bool Driver::take_message(std::string_view line) {
    const auto id_of = [](const Message& reply) { return RequestId{json::parse<uint64_t>(reply.first).value_or(0)}; };
    const auto unquoted = [](std::string_view text) { return json::parse<std::string>(text).value_or(""); };

    // `emplace` keeps a reply that is already waiting under this id and returns false, so a
    // duplicate ends up in the log.
    if (const auto reply = match(line, "id", "ok"))
        return replies_.emplace(id_of(*reply), std::string(reply->second)).second;
    if (const auto refusal = match(line, "id", "err"))
        return replies_.emplace(id_of(*refusal), fail("{}", unquoted(refusal->second))).second;
    const auto event = match(line, "event", "payload");
    if (event)
        events_[unquoted(event->first)].emplace_back(event->second);
    return event.has_value();
}

// Returns with the mutex locked, so the caller can take what arrived before the reader changes it.
// `arrived` runs under that lock and must not take it again.
std::unique_lock<std::mutex> Driver::wait_until(FunctionRef<bool()> arrived, std::string_view what) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, patience, [&] { return arrived() || outputs_ended_; });
    // Checked again because the wait also ends on timeout or at the end of the outputs.
    // `log_lines_` is read directly, as `log_lines()` would lock the mutex a second time.
    if (!arrived())
        abandon_test(fmt::format("The driver sent no {}. Its log:\n{}", what, fmt::join(log_lines_, "\n")));
    return lock;
}

}  // namespace kvaro::testing
