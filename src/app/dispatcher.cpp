/*
 * Looks up a command by name, wraps it with its payload in a task and hands that to the App's
 * TaskRuntime in the way its mode asks. On the task's thread the arguments are read by key, the
 * function runs, and the reply goes to `respond`. Calls that carry an id are also kept in a
 * mutex-guarded table until they answer, which is how drop() reaches them from another thread.
 */
#include "app/dispatcher.h"

#include <exception>

#include "base/cancellation.h"
#include "base/log.h"

namespace kvaro {

void detail::Arguments::read_next(Presence presence, FunctionRef<Result<void>(json::Source&)> read) {
    // After the first failure the later parameters keep their initial values. That is harmless,
    // because the bound function checks outcome() before it calls the command.
    if (!outcome_)
        return;
    const std::string_view key = keys_.front();
    keys_ = keys_.subspan(1);

    // A missing optional key leaves both the outcome and the value untouched. A missing `oldPath`
    // of `rename_file` ends as "invalid args `oldPath` for command `rename_file`: command
    // rename_file missing required key oldPath".
    if (const Json* value = payload_.find(key)) {
        json::ValueSource source(*value);
        outcome_ = read(source);
    } else if (presence == Presence::Required) {
        outcome_ = fail("command {} missing required key {}", command_, key);
    }
    if (!outcome_)
        outcome_ = fail("invalid args `{}` for command `{}`: {}", key, command_, outcome_.error());
}

void Dispatcher::add(std::string name, Command command) {
    if (has(name))
        panic(fmt::format("command {} is registered twice", name));
    // Shared, so that a call still running keeps its command and keys alive even after the
    // dispatcher is gone.
    commands_.emplace(std::move(name), std::make_shared<const Command>(std::move(command)));
}

std::vector<Dispatcher::Signature> Dispatcher::signatures() const {
    std::vector<Signature> all;
    for (const auto& [name, command] : commands_)
        all.push_back({name, command->mode, command->keys});
    return all;
}

void Dispatcher::dispatch(std::string_view name, Json payload, Respond respond, std::string call) const {
    // A plug-in's commands are registered as "plugin:<plug-in>|<command>" and go by the last part in messages.
    const std::string_view short_name = name.starts_with("plugin:") ? name.substr(name.find('|') + 1) : name;

    // The lookup takes the full name. A plug-in name without a bar is shown whole, since npos + 1
    // wraps to 0.
    const auto entry = commands_.find(name);
    if (entry == commands_.end())
        return respond(fail("Command {} not found", short_name));

    // Taken here, on the reading thread, so that claims go in the order of arrival.
    const auto& claim_then_run = entry->second->claim_then_run;
    // The closure owns the name, payload and command, because Arguments only refers to them and
    // the caller's views may be gone by the time it runs.
    auto run = [&app = app_, command = entry->second, call = claim_then_run ? claim_then_run(app_) : entry->second->run,
                name = std::string(short_name), payload = std::move(payload)]() -> Reply {
        detail::Arguments arguments(app, name, command->keys, payload);
        try {
            return call(arguments);
        } catch (const std::exception& exception) {  // Out of memory or threads: the page must still get its answer.
            return fail("Command {} failed: {}", name, exception.what());
        }
    };
    // A call without an id has no stop state, so its token never reports a stop.
    std::stop_source dropped(std::nostopstate);
    if (!call.empty()) {
        dropped = {};
        const std::scoped_lock lock(calls_->mutex);
        // Entered before the task is handed over, so that a drop() straight after dispatch() finds
        // it. A repeated id takes over the entry.
        calls_->unanswered.insert_or_assign(call, dropped);
    }
    const auto forget = [calls = calls_, call = std::move(call), token = dropped.get_token()] {
        if (call.empty())
            return;
        const std::scoped_lock lock(calls->mutex);
        // The token tells two calls with one id apart: if "7" is sent twice, the first to end must
        // not remove the entry of the second.
        if (const auto found = calls->unanswered.find(call);
            found != calls->unanswered.end() && found->second.get_token() == token)
            calls->unanswered.erase(found);
    };
    // Shared, so that a command whose thread cannot start is still answered.
    auto shared_respond = std::make_shared<Respond>(std::move(respond));
    auto task = [run = std::move(run), respond = shared_respond, forget, token = dropped.get_token()]() mutable {
        // Stays the answer if the call was dropped while it waited.
        Reply reply = cancelled();
        if (!token.stop_requested()) {
            const CancellationScope scope(token);
            reply = run();
        }
        forget();
        (*respond)(std::move(reply));
    };
    try {
        switch (entry->second->mode) {
        case Mode::Sync: app_.tasks().enqueue(std::move(task)); break;
        case Mode::Async: app_.tasks().admit(TaskRuntime::Lane::Local, std::move(task)); break;
        case Mode::Web: app_.tasks().admit(TaskRuntime::Lane::Web, std::move(task)); break;
        case Mode::Unqueued: app_.tasks().spawn(std::move(task)); break;
        }
    } catch (const std::exception& exception) {
        forget();
        (*shared_respond)(fail("Command {} could not start: {}", short_name, exception.what()));
    }
}

void Dispatcher::drop(std::string_view call) const {
    const std::scoped_lock lock(calls_->mutex);
    if (const auto found = calls_->unanswered.find(call); found != calls_->unanswered.end()) {
        // The task holds a token of the same stop state, so the request still reaches it after the
        // entry is erased.
        found->second.request_stop();
        calls_->unanswered.erase(found);
    }
}

}  // namespace kvaro
