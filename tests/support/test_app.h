#pragma once

#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "app/app.h"
#include "app/dispatcher.h"

namespace kvaro::testing {

/// The events that the page would have received.
class EventLog {
public:
    void add(std::string_view name, std::string_view payload);

    /// Waits for the oldest event of this name that has not been taken yet.
    Json next(const std::string& name);
    /// Whether `next` would answer at once.
    bool has(const std::string& name);
    /// Takes those that have arrived so far, without waiting.
    Json::Array take_all(const std::string& name);
    /// The next event of this name fails to go out, as it would when memory runs out.
    void refuse_next(const std::string& name);

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::map<std::string, std::deque<Json>> payloads_;
    std::set<std::string, std::less<>> refused_;
};

/// An App inside the test's own process.
struct TestApp {
    explicit TestApp(Deployment deployment = {});

    /// Calls a command of `commands` as the page would, and waits for its reply.
    Reply call(std::string_view command, Json::Object arguments = {}) const;
    /// The same without waiting.
    std::future<Reply> send(std::string_view command, Json::Object arguments = {}) const;

    EventLog events;
    App app;
    Dispatcher commands{app};
};

}  // namespace kvaro::testing
