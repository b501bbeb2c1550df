#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "app/app.h"

namespace kvaro {

/// What the page listens to, and what it announces itself. Any thread may use it.
class PageEvents {
public:
    using ListenerId = std::uint32_t;
    using Hook = std::function<void()>;

    explicit PageEvents(const App& app) : app_(app) {}

    /// Calls `hook`, on a worker, whenever the page emits `event`. An event has one hook: once this returns,
    /// the last one has ended. So a hook must be brief and must not use this object.
    void on_page_emit(std::string event, Hook hook);

    /// Emits `event` as soon as the page listens to it, for what happens before the page has loaded.
    void emit_when_heard(const std::string& event, Json payload);

    /// Whether the page listens to `event`.
    bool is_heard(const std::string& event) const;

    /// The page has gone, as when it is loaded again, and its listeners with it: from now on, what is emitted when
    /// heard waits for the next page. Until `hear_next_page`, whoever listens is the page that went, whose commands are
    /// still on their way, and is not heard.
    void forget_page();
    /// Call it once the commands that the page sent before it went have run, and before any of the next page's.
    void hear_next_page();

    ListenerId listen(const std::string& event);
    Result<void> unlisten(ListenerId id);
    void emit_from_page(const std::string& event, const Json& payload) const;

private:
    bool is_heard_locked(const std::string& event) const;

    const App& app_;
    mutable std::mutex mutex_;
    std::map<std::string, Hook> hooks_;
    std::map<ListenerId, std::string> listeners_;
    std::map<std::string, Json::Array> unheard_;
    ListenerId last_id_ = 0;
    bool is_hearing_ = true;
};

}  // namespace kvaro
