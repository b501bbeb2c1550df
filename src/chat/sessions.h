#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "base/result.h"
#include "platform/process.h"

namespace kvaro {

class App;

/// One turn of the chat: one run of the agent's program. The child is reaped when the last holder lets go.
struct ChatSession {
    const std::string id;
    platform::Process child;
    /// Fires when the turn is cancelled or over, and ends every read and write.
    std::stop_source stop;
    /// Only synchronous commands use this, so it needs no lock.
    bool accepts_input = true;

    ChatSession(std::string session_id, platform::Process process)
        : id(std::move(session_id)), child(std::move(process)) {}
};

/// The running sessions. Its lock is never held while a child is waited for.
class ChatState {
public:
    void add(std::shared_ptr<ChatSession> session);
    Result<std::shared_ptr<ChatSession>> find(const std::string& id) const;
    /// Forgets the session and tells it to stop. An unknown id is no failure.
    void end(const std::string& id);

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<ChatSession>> sessions_;
};

/// Gives the new session's id. Its events may reach the page before this answer does.
Result<std::string> start_chat(App& app, ChatState& state, const std::string& workspace,
                               std::optional<bool> auto_approve, const std::optional<std::string>& resume_session,
                               const std::optional<std::string>& system_prompt,
                               const std::optional<std::string>& model);

/// Returns at once; "chat:done" follows when the child and its process group have been ended.
void cancel_chat(ChatState& state, const std::string& session_id);

}  // namespace kvaro
