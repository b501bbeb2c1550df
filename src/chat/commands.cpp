/*
 * Registers the chat commands by name with the dispatcher, the session commands here and the rest
 * through one add function for each area. The braces name the arguments in the order of the
 * parameters that follow App and ChatState.
 */
#include "chat/commands.h"

#include "app/dispatcher.h"
#include "chat/agents.h"
#include "chat/chat_input.h"
#include "chat/conversations.h"
#include "chat/memory.h"
#include "chat/sessions.h"
#include "chat/setup.h"
#include "chat/skills.h"

namespace kvaro {

void add_chat_commands(Dispatcher& commands) {
    // Managed first, as the session commands below take a ChatState.
    commands.app().manage<ChatState>();
    commands.sync("start_chat", start_chat, {"workspace", "autoApprove", "resumeSession", "systemPrompt", "model"});
    commands.sync("cancel_chat", cancel_chat, {"sessionId"});
    commands.sync("send_message", send_message, {"sessionId", "message", "imagePaths", "closeStdin"});
    commands.sync("respond_to_tool", respond_to_tool, {"sessionId", "toolUseId", "content", "isError", "closeStdin"});

    add_agent_commands(commands);
    add_skill_commands(commands);
    add_memory_commands(commands);
    add_conversation_commands(commands);
    add_setup_commands(commands);
}

}  // namespace kvaro
