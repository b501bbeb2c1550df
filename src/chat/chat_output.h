#pragma once

#include "chat/sessions.h"

namespace kvaro {

/// Turns the child's output into "chat:" events, and returns when the child has gone. However the turn ends, the
/// session leaves `state` and then exactly one "chat:done" is sent.
void relay_chat(const App& app, ChatState& state, ChatSession& session);

}  // namespace kvaro
