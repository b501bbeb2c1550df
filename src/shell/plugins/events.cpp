#include "shell/plugins/events.h"

#include <algorithm>
#include <ranges>

#include "shell/plugins/plugins.h"

namespace kvaro {
namespace {

PageEvents::ListenerId listen(PageEvents& events, const std::string& event) {
    return events.listen(event);
}

Result<void> unlisten(PageEvents& events, PageEvents::ListenerId id) {
    return events.unlisten(id);
}

void emit(PageEvents& events, const std::string& event, const std::optional<Json>& payload) {
    events.emit_from_page(event, payload.value_or(Json()));
}

Result<void> emit_to(PageEvents& events, const std::string& target, const std::string& event,
                     const std::optional<Json>& payload) {
    if (target != main_window_label)
        return fail("Window {} not found", target);
    emit(events, event, payload);
    return {};
}

}  // namespace

void PageEvents::on_page_emit(std::string event, Hook hook) {
    const std::scoped_lock lock(mutex_);
    hooks_.insert_or_assign(std::move(event), std::move(hook));
}

void PageEvents::emit_when_heard(const std::string& event, Json payload) {
    const std::scoped_lock lock(mutex_);
    if (is_heard_locked(event))
        app_.emit(event, payload);
    else
        unheard_[event].push_back(std::move(payload));
}

bool PageEvents::is_heard(const std::string& event) const {
    const std::scoped_lock lock(mutex_);
    return is_heard_locked(event);
}

bool PageEvents::is_heard_locked(const std::string& event) const {
    return std::ranges::count(std::views::values(listeners_), event) > 0;
}

void PageEvents::forget_page() {
    const std::scoped_lock lock(mutex_);
    listeners_.clear();
    is_hearing_ = false;
}

void PageEvents::hear_next_page() {
    const std::scoped_lock lock(mutex_);
    is_hearing_ = true;
}

PageEvents::ListenerId PageEvents::listen(const std::string& event) {
    const std::scoped_lock lock(mutex_);
    // The page that went would take with it what is held for the next one.
    if (!is_hearing_)
        return ++last_id_;
    if (const auto held = unheard_.extract(event)) {
        for (const Json& payload : held.mapped())
            app_.emit(event, payload);
    }
    listeners_.emplace(++last_id_, event);
    return last_id_;
}

Result<void> PageEvents::unlisten(ListenerId id) {
    const std::scoped_lock lock(mutex_);
    if (listeners_.erase(id) == 0)
        return fail("Listener {} not found", id);
    return {};
}

void PageEvents::emit_from_page(const std::string& event, const Json& payload) const {
    app_.emit(event, payload);
    const std::scoped_lock lock(mutex_);
    if (const auto hook = hooks_.find(event); hook != hooks_.end() && hook->second)
        hook->second();
}

void add_event_plugin(Dispatcher& commands) {
    commands.app().manage<PageEvents>(commands.app());
    commands.sync("plugin:event|listen", listen, {"event"});
    commands.sync("plugin:event|unlisten", unlisten, {"id"});
    commands.sync("plugin:event|emit", emit, {"event", "payload"});
    commands.sync("plugin:event|emit_to", emit_to, {"target", "event", "payload"});
    // The application has no events but these, so its listeners are the same.
    commands.sync("plugin:app|register_listener", listen, {"event"});
    commands.sync("plugin:app|remove_listener", unlisten, {"id"});
}

}  // namespace kvaro
