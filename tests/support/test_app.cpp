/*
 * Puts the test in the place of the page: commands go through the dispatcher and their replies
 * come back as futures, while events from the App land in an `EventLog`. One mutex guards the
 * log's queues and refusals, so events may come from other threads than the one that waits.
 */
#include "support/test_app.h"

#include <new>

#include "support/failure.h"

namespace kvaro::testing {

void EventLog::add(std::string_view name, std::string_view payload) {
    const std::scoped_lock lock(mutex_);
    // A refusal is used up by one event, which is not recorded. Two refusals of a name before its
    // next event count as one.
    if (const auto refused = refused_.find(name); refused != refused_.end()) {
        refused_.erase(refused);
        throw std::bad_alloc();
    }
    payloads_[std::string(name)].push_back(json::parse(payload).value());
    arrived_.notify_all();
}

Json EventLog::next(const std::string& name) {
    std::unique_lock lock(mutex_);
    // Stays valid while the wait releases the lock: other names do not move a map's entries, and
    // none is erased.
    auto& payloads = payloads_[name];
    if (!arrived_.wait_for(lock, patience, [&] { return !payloads.empty(); }))
        abandon_test("no event " + name);
    Json payload = std::move(payloads.front());
    payloads.pop_front();
    return payload;
}

bool EventLog::has(const std::string& name) {
    const std::scoped_lock lock(mutex_);
    return !payloads_[name].empty();
}

Json::Array EventLog::take_all(const std::string& name) {
    const std::scoped_lock lock(mutex_);
    const auto payloads = std::exchange(payloads_[name], {});
    return {payloads.begin(), payloads.end()};
}

void EventLog::refuse_next(const std::string& name) {
    const std::scoped_lock lock(mutex_);
    refused_.insert(name);
}

// The callback holds `this`. `events` is declared before `app`, so it is there first and goes
// last.
TestApp::TestApp(Deployment deployment)
    : app(std::move(deployment),
          [this](std::string_view name, const std::string& payload) { events.add(name, payload); }) {}

std::future<Reply> TestApp::send(std::string_view command, Json::Object arguments) const {
    // The future must be taken before the promise moves into the callback, which may answer once
    // only.
    std::promise<Reply> promise;
    auto reply = promise.get_future();
    commands.dispatch(command, std::move(arguments),
                      [promise = std::move(promise)](Reply answer) mutable { promise.set_value(std::move(answer)); });
    return reply;
}

Reply TestApp::call(std::string_view command, Json::Object arguments) const {
    auto reply = send(command, std::move(arguments));
    // A callback dropped without an answer also makes the future ready, and `get` then throws.
    if (reply.wait_for(patience) != std::future_status::ready)
        abandon_test(fmt::format("no reply to {}", command));
    return reply.get();
}

}  // namespace kvaro::testing
