#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "app/app.h"
#include "base/result.h"
#include "json/json.h"

namespace kvaro {

/// A command's answer: its value as compact JSON text, or its error.
using Reply = Result<std::string>;
/// Called exactly once, on any thread, unless Quit comes before the command has started.
using Respond = std::move_only_function<void(Reply)>;

namespace detail {

/// A parameter that the dispatcher supplies, never the page: the App, or a shared state taken by plain reference.
template <class Parameter>
concept Supplied = std::same_as<Parameter, const App&> ||
                   (std::is_lvalue_reference_v<Parameter> && !std::is_const_v<std::remove_reference_t<Parameter>>);

/// What keeps an argument alive during the call.
template <class Parameter>
using Held = std::conditional_t<
    Supplied<Parameter>, std::remove_reference_t<Parameter>*,
    std::conditional_t<std::same_as<Parameter, std::string_view>, std::string, std::remove_cvref_t<Parameter>>>;

/// Hands out a call's arguments in the order of the function's parameters, up to the first that is wrong.
class Arguments {
public:
    Arguments(App& app, std::string_view command, std::span<const std::string_view> keys, const Json& payload)
        : app_(app), command_(command), keys_(keys), payload_(payload) {}

    template <class Parameter>
    Held<Parameter> take() {
        using Type = std::remove_cvref_t<Parameter>;
        if constexpr (std::same_as<Type, App>) {
            return &app_;
        } else if constexpr (Supplied<Parameter>) {
            return &app_.state<Type>();
        } else {
            Held<Parameter> value{};
            read_next(json::Optional<Type> ? Presence::Optional : Presence::Required,
                      [&](json::Source& source) { return json::read(source, value); });
            return value;
        }
    }

    const Result<void>& outcome() const { return outcome_; }

private:
    enum class Presence { Required, Optional };

    void read_next(Presence presence, FunctionRef<Result<void>(json::Source&)> read);

    App& app_;
    std::string_view command_;
    std::span<const std::string_view> keys_;
    const Json& payload_;
    Result<void> outcome_;
};

template <class Parameter>
decltype(auto) pass(Held<Parameter>& held) {
    if constexpr (Supplied<Parameter>)
        return *held;
    else
        return std::move(held);
}

template <class Value>
Reply to_reply(const Value& value) {
    return json::to_text(value);
}

template <class Value>
Reply to_reply(const Result<Value>& result) {
    if (!result)
        return fail(result.error());
    if constexpr (std::is_void_v<Value>)
        return "null";
    else
        return to_reply(*result);
}

template <class Return, class... Parameters>
auto bind(Return (*function)(Parameters...)) {
    return [function](Arguments& arguments) -> Reply {
        std::tuple<Held<Parameters>...> held{arguments.take<Parameters>()...};  // Braces keep the order.
        TRY(arguments.outcome());
        const auto call = [&](Held<Parameters>&... values) { return function(pass<Parameters>(values)...); };
        if constexpr (std::is_void_v<Return>) {
            std::apply(call, held);
            return "null";
        } else {
            return to_reply(std::apply(call, held));
        }
    };
}

/// As `bind`, for a function whose second parameter is what `claim` gave as the command was read. The claim lives as
/// long as the call, or as the command if it never starts.
template <class Claim, class Return, class... Parameters>
auto bind_claimed(Claim (*claim)(App&), Return (*function)(App&, Claim&, Parameters...)) {
    return [claim, function](App& app) -> std::function<Reply(Arguments&)> {
        return [&app, function, held = std::make_shared<Claim>(claim(app))](Arguments& arguments) -> Reply {
            std::tuple<Held<Parameters>...> values{arguments.take<Parameters>()...};  // Braces keep the order.
            TRY(arguments.outcome());
            const auto call = [&](Held<Parameters>&... given) {
                return function(app, *held, pass<Parameters>(given)...);
            };
            return to_reply(std::apply(call, values));
        };
    };
}

/// One key for each parameter that comes from the page; any other count does not compile.
template <class... Parameters>
struct Keys {
    static constexpr size_t count = (0 + ... + (Supplied<Parameters> ? 0 : 1));

    template <std::convertible_to<std::string_view>... Names>
        requires(sizeof...(Names) == count)
    Keys(Names... given) : names{std::string_view(given)...} {}

    std::vector<std::string_view> names;
};

}  // namespace detail

/// The table of commands. A command is a plain blocking function, and its signature says the rest:
///
///     Result<void> rename_file(App& app, const std::string& old_path, const std::string& new_path);
///     commands.sync("rename_file", rename_file, {"oldPath", "newPath"});
///
/// `App&` and references to shared states are supplied; the other parameters are read from the page's arguments under
/// the given keys, where a std::optional may be missing. What the function returns is the reply.
class Dispatcher {
public:
    enum class Mode { Sync, Async, Web, Unqueued };

    /// How a command is called.
    struct Signature {
        std::string_view name;
        Mode mode;
        std::span<const std::string_view> keys;
    };

    explicit Dispatcher(App& app) : app_(app) {}

    App& app() const { return app_; }

    /// Runs after every synchronous command that arrived before it has ended.
    template <class Return, class... Parameters>
    void sync(std::string name, Return (*function)(Parameters...),
              std::type_identity_t<detail::Keys<Parameters...>> keys = {}) {
        add(std::move(name), {Mode::Sync, std::move(keys.names), detail::bind(function)});
    }

    /// Runs beside whatever else is running, at once unless a flood of commands holds every thread for them; see
    /// TaskRuntime::admit.
    template <class Return, class... Parameters>
    void async(std::string name, Return (*function)(Parameters...),
               std::type_identity_t<detail::Keys<Parameters...>> keys = {}) {
        add(std::move(name), {Mode::Async, std::move(keys.names), detail::bind(function)});
    }

    /// As `async`, for a command that claims something as soon as it is read: `claim` runs on the thread that reads
    /// the commands, so claims are taken in the order in which the commands arrive, and the function is handed the
    /// claim after the App.
    template <class Claim, class Return, class... Parameters>
    void async_claiming(std::string name, Claim (*claim)(App&), Return (*function)(App&, Claim&, Parameters...),
                        std::type_identity_t<detail::Keys<Parameters...>> keys = {}) {
        add(std::move(name), {Mode::Async, std::move(keys.names), {}, detail::bind_claimed(claim, function)});
    }

    /// As `async`, for a command that calls a web service: it waits only behind other such commands, so that a silent
    /// server holds up nothing else.
    template <class Return, class... Parameters>
    void web(std::string name, Return (*function)(Parameters...),
             std::type_identity_t<detail::Keys<Parameters...>> keys = {}) {
        add(std::move(name), {Mode::Web, std::move(keys.names), detail::bind(function)});
    }

    /// Starts at once on a thread of its own, behind nothing: for Quit, which must come through any flood. Only for a
    /// command that ends quickly, since nothing bounds how many run.
    template <class Return, class... Parameters>
    void unqueued(std::string name, Return (*function)(Parameters...),
                  std::type_identity_t<detail::Keys<Parameters...>> keys = {}) {
        add(std::move(name), {Mode::Unqueued, std::move(keys.names), detail::bind(function)});
    }

    bool has(std::string_view name) const { return commands_.contains(name); }

    /// Every command, by name. The views last as long as the dispatcher.
    std::vector<Signature> signatures() const;

    /// Starts the command and returns without waiting for it. A `call` names it for `drop` until it has answered.
    void dispatch(std::string_view name, Json payload, Respond respond, std::string call = {}) const;

    /// Its caller no longer waits for the answer of `call`: its waits end, as at Quit, and if it has not yet started,
    /// it does not start. It is answered all the same. A call that has answered, or that no one named, is left alone.
    void drop(std::string_view call) const;

private:
    struct Command {
        Mode mode;
        std::vector<std::string_view> keys;
        std::function<Reply(detail::Arguments&)> run;
        /// In place of `run`: takes the claim, and gives what runs with it.
        std::function<std::function<Reply(detail::Arguments&)>(App&)> claim_then_run;
    };

    /// The named calls that have not yet answered. Shared with them, since Quit ends them after the dispatcher.
    struct Calls {
        std::mutex mutex;
        std::map<std::string, std::stop_source, std::less<>> unanswered;
    };

    void add(std::string name, Command command);

    App& app_;
    std::map<std::string, std::shared_ptr<const Command>, std::less<>> commands_;
    std::shared_ptr<Calls> calls_ = std::make_shared<Calls>();
};

}  // namespace kvaro
