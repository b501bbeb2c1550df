#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "chat/sessions.h"

// Each call writes one line to a session's child, then closes its input unless `close_stdin` is false. It blocks
// until the child has taken the line; a child that takes too long loses its session.

namespace kvaro {

Result<void> send_message(ChatState& state, const std::string& session_id, const std::string& message,
                          const std::optional<std::vector<std::string>>& image_paths, std::optional<bool> close_stdin);

Result<void> respond_to_tool(ChatState& state, const std::string& session_id, const std::string& tool_use_id,
                             const std::string& content, std::optional<bool> is_error, std::optional<bool> close_stdin);

}  // namespace kvaro
