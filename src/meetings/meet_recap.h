#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The page has the agent write a meeting's recap. The back end only tells it of the meeting, and saves the result.

namespace kvaro {

class App;
class Dispatcher;

/// Tells the page which meeting the next transcript belongs to. The times are Unix milliseconds.
void stash_pending_meet_recap(const App& app, std::string_view meet_url, const std::optional<std::string>& summary,
                              std::optional<std::int64_t> start_ms, std::optional<std::int64_t> end_ms);

void add_recap_commands(Dispatcher& commands);

}  // namespace kvaro
