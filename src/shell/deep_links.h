#pragma once

#include <string>
#include <string_view>

#include "app/app.h"
#include "shell/meet_join.h"

namespace kvaro {

inline constexpr std::string_view deep_link_prefix = "kvaro://";

inline bool is_deep_link(std::string_view text) {
    return text.starts_with(deep_link_prefix);
}

/// When the event of a link is emitted.
enum class Delivery {
    AtOnce,
    WhenHeard,  ///< Once the page listens to it: the page may not have loaded yet.
};

/// Starts the meeting join or emits the sign-in event that `url` stands for.
void handle_deep_link(App& app, const std::string& url, Delivery delivery, OutsideJoins decider);

}  // namespace kvaro
