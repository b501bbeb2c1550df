/*
 * Keeps the shared states in a list in order of registration, finds them by exact type, and
 * locates the folder that holds the app's data.
 */
#include "app/app.h"

#include <algorithm>
#include <ranges>

#include "app/identity.h"
#include "base/log.h"
#include "platform/folders.h"
#include "platform/paths.h"

namespace kvaro {

App::~App() {
    tasks_.stop();
    // The list itself stays whole, because the threads of a state that is ending may still look up earlier ones.
    for (ManagedState& state : std::views::reverse(states_))
        state.object.reset();
}

void App::add_state(std::type_index type, std::shared_ptr<void> object) {
    if (std::ranges::find(states_, type, &ManagedState::type) != states_.end())
        panic(fmt::format("state {} is registered twice", type.name()));
    // The pointer to void still destroys the object as its real type, because make_shared fixed
    // the deleter.
    states_.push_back({type, std::move(object)});
}

void* App::find_state(std::type_index type) const {
    const auto state = std::ranges::find(states_, type, &ManagedState::type);
    // An empty object is a state that has ended or is ending. With A, B and C registered in turn,
    // B's destructor can still find A, but panics on B or C.
    if (state == states_.end() || !state->object)
        panic(fmt::format("state {} is not registered", type.name()));
    return state->object.get();
}

Result<std::string> app_data_dir() {
    const std::string data_dir = TRY(platform::user_data_dir(), "Failed to get app data directory: {}");
    return platform::join_path(data_dir, product_identifier);
}

Result<std::string> get_app_data_dir(const App&) {
    return app_data_dir();
}

std::string get_app_version() {
    return std::string(product_version);
}

}  // namespace kvaro
