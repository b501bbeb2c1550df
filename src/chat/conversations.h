#pragma once

#include <string>
#include <vector>

#include "app/dispatcher.h"
#include "chat/conversation_records.h"

// One JSON file for each conversation, kept exactly as the page hands it over.

namespace kvaro {

Result<void> save_conversation(const App& app, const Conversation& conversation);
Result<Conversation> load_conversation(const App& app, const std::string& conversation_id);

/// Newest first. A file that could not be loaded is left out.
Result<std::vector<ConversationSummary>> list_conversations(const App& app);

/// One that does not exist is no failure.
Result<void> delete_conversation(const App& app, const std::string& conversation_id);

/// For the start: conversations are the user's alone, also those that an older Kvaro left open to others.
Result<void> close_conversations(const App& app);

void add_conversation_commands(Dispatcher& commands);

}  // namespace kvaro
