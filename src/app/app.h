#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "app/deployment.h"
#include "app/task_runtime.h"
#include "base/result.h"
#include "json/json.h"

namespace kvaro {

/// Carries an event, with its payload as JSON text, to the page. Called from any thread.
using EventSink = std::function<void(std::string_view name, std::string payload)>;

/// The application as a feature sees it.
///
/// Destroying it is Quit: tasks are interrupted and awaited, then the shared states end, last registered first.
/// So a task may hold the App and any state by reference, and a state ends its own threads and children.
class App {
public:
    App(Deployment deployment, EventSink sink) : deployment_(std::move(deployment)), sink_(std::move(sink)) {}
    ~App();

    const Deployment& deployment() const { return deployment_; }
    TaskRuntime& tasks() { return tasks_; }

    template <class Payload>
    void emit(std::string_view event, const Payload& payload) const {
        sink_(event, json::to_text(payload));
    }

    /// Registers the one object of type State. For start-up only: the lookup takes no lock.
    template <class State, class... Args>
    State& manage(Args&&... args) {
        add_state(typeid(State), std::make_shared<State>(std::forward<Args>(args)...));
        return state<State>();
    }

    template <class State>
    State& state() const {
        return *static_cast<State*>(find_state(typeid(State)));
    }

private:
    struct ManagedState {
        std::type_index type;
        std::shared_ptr<void> object;
    };

    void add_state(std::type_index type, std::shared_ptr<void> object);
    void* find_state(std::type_index type) const;

    Deployment deployment_;
    EventSink sink_;
    std::vector<ManagedState> states_;
    TaskRuntime tasks_;
};

/// The folder of the settings, conversations and schedules. It is not created.
Result<std::string> app_data_dir();
Result<std::string> get_app_data_dir(const App& app);

std::string get_app_version();

}  // namespace kvaro
