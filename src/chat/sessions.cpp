/*
 * Starts the agent's program for a turn of chat and keeps the running sessions by id. start_chat
 * finds the program and the folder, builds the command, starts the child, puts the session into
 * ChatState and hands it to a task that runs relay_chat. The map and that task share ownership, so
 * ending a session takes it out of the map and signals its stop source while the task may still
 * hold the child.
 */
#include "chat/sessions.h"

#include <tuple>

#include "app/app.h"
#include "app/identity.h"
#include "base/ids.h"
#include "base/log.h"
#include "base/text.h"
#include "chat/chat_output.h"
#include "chat/claude_program.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "vault/mirror.h"

namespace kvaro {
namespace {

constexpr std::string_view mode = "production";

// Passes a failure on unchanged and otherwise makes sure that the folder is there.
Result<std::string> created(Result<std::string> folder) {
    if (folder)
        std::ignore = platform::create_directories(*folder);  // If it is still missing, the start will say so.
    return folder;
}

// Cloud workspaces are recognised first and stand for their local mirror folders. Anything else is
// taken as a local path; for a missing one, the error of canonical_path ends up in the message of
// start_chat.
Result<std::string> working_folder(const std::string& workspace) {
    if (const auto folder_id = gdrive_workspace_id(workspace))
        return created(gdrive_mirror_folder(*folder_id));
    if (const auto root = dropbox_workspace_root(workspace))
        return created(dropbox_mirror_folder(*root));
    if (platform::is_directory(workspace))
        return workspace;
    return platform::canonical_path(workspace);
}

std::string own_executable() {
    auto path = platform::executable_path();
    return path && is_valid_utf8(*path) ? std::move(*path) : "Kvaro";
}

// Our own variables are set last, so they replace any of the same name in claude_environment.
// Messages travel as JSON over standard input, so none appears in the arguments. The program
// demands --verbose when it prints stream-json with -p.
platform::Command turn_command(std::string program, const std::string& folder) {
    platform::Environment environment = claude_environment();
    environment["VAULT_PATH"] = folder;
    environment["KVARO_MODE"] = mode;
    environment["KVARO_VERSION"] = product_version;
    environment["KVARO_BIN"] = own_executable();
    environment["CLAUDE_CODE_MAX_OUTPUT_TOKENS"] = "100000";
    return {.program = std::move(program),
            .arguments = {"-p", "--output-format", "stream-json", "--input-format", "stream-json", "--verbose"},
            .working_dir = folder,
            .environment = std::move(environment)};
}

// Name and value become two separate arguments, so a value with spaces or quotes needs no
// escaping. A value that is present but empty is still passed.
void add_option(platform::Command& command, const std::string& name, const std::optional<std::string>& value) {
    if (value)
        command.arguments.insert(command.arguments.end(), {name, *value});
}

}  // namespace

void ChatState::add(std::shared_ptr<ChatSession> session) {
    const std::scoped_lock lock(mutex_);
    // The id lives in the session object, which stays alive when the pointer to it is moved, so
    // both can go into one call.
    sessions_.emplace(session->id, std::move(session));
}

Result<std::shared_ptr<ChatSession>> ChatState::find(const std::string& id) const {
    const std::scoped_lock lock(mutex_);
    const auto entry = sessions_.find(id);
    if (entry == sessions_.end())
        return fail("Session not found");
    return entry->second;
}

void ChatState::end(const std::string& id) {
    // The entry leaves the map under the lock, but the stop is requested after it is released.
    // request_stop runs its callbacks on this thread, and one that called ChatState would
    // otherwise block for ever. If this was the last holder, the session is destroyed outside the
    // lock too.
    std::unique_lock lock(mutex_);
    const auto entry = sessions_.extract(id);
    lock.unlock();
    if (entry)
        entry.mapped()->stop.request_stop();
}

Result<std::string> start_chat(App& app, ChatState& state, const std::string& workspace,
                               std::optional<bool> auto_approve, const std::optional<std::string>& resume_session,
                               const std::optional<std::string>& system_prompt,
                               const std::optional<std::string>& model) {
    const std::string program = TRY(find_claude_binary());
    const std::string folder =
        TRY(working_folder(workspace), "Vault path is not a directory or does not exist: '{}'. {}", workspace);

    platform::Command command = turn_command(program, folder);
    if (auto_approve.value_or(false))
        command.arguments.emplace_back("--dangerously-skip-permissions");
    add_option(command, "--resume", resume_session);
    add_option(command, "--system-prompt", system_prompt);
    add_option(command, "--model", model);

    using enum platform::Stream;
    // Standard input, output and error are all piped. Up to here no session is registered, so a
    // failure has nothing to undo.
    auto child = platform::Process::start(command, {Pipe, Pipe, Pipe});
    if (!child)
        return fail("Failed to start Claude CLI at '{}': {}. Make sure 'claude' is installed.", program, child.error());
    log_error("[Kvaro] Starting Claude CLI in {} mode (v{})", mode, product_version);
    log_error("[Kvaro] Binary path: {}", own_executable());

    const auto session = std::make_shared<ChatSession>(random_uuid(), std::move(*child));
    // Added before the task starts, so that the relay never runs for a session missing from the
    // map at its start. The task owns a share of the session but only refers to `app` and `state`,
    // which must outlive it.
    state.add(session);
    try {
        app.tasks().spawn([&app, &state, session] { relay_chat(app, state, *session); });
    } catch (...) {
        state.end(session->id);  // With nobody to relay its turn, the child ends with the last holder.
        throw;
    }
    return session->id;
}

void cancel_chat(ChatState& state, const std::string& session_id) {
    state.end(session_id);
}

}  // namespace kvaro
