#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The scripts of page_scripts/, ready to be evaluated in a meeting's page. Running one twice in a document is harmless.

namespace kvaro {

/// Gives the page our picture for a camera and a silent microphone of our own, and never the computer's devices, their
/// names or its screen. It must run before the page's own scripts. Answers "initialized" or "already_injected".
std::string bot_media_script();
/// Gives the name, asks to join and mutes the microphone.
std::string meet_join_script(std::string_view bot_name);
/// Leaves the call at the event's end, in Unix milliseconds.
std::string meet_leave_timer_script(std::optional<std::int64_t> event_end_ms);
/// Answers a LifecycleSnapshot. The name, which may be empty, is looked for among the participants.
std::string build_meet_lifecycle_probe(std::string_view bot_name);

/// Lets the other Teams scripts see into the page's components. It must run before the page's own scripts.
std::string open_shadow_script();
std::string teams_join_script(std::string_view bot_name);
std::string teams_leave_timer_script(std::optional<std::int64_t> event_end_ms);
std::string teams_lifecycle_probe();

}  // namespace kvaro
