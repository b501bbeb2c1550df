/*
 * Keeps each conversation as a private JSON file in the app's data folder, and loads, lists and
 * deletes those files. Nothing is held in memory between calls, so each one works out the folder
 * and goes to the disk again. Saving, loading and deleting share conversation_path, which turns an
 * id into a file name or refuses it. Listing starts from the file names instead, and parses each
 * file in full to get its summary.
 */
#include "chat/conversations.h"

#include <algorithm>

#include "base/cancellation.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/paths.h"

namespace kvaro {
namespace {

Result<std::string> conversations_dir(const App& app) {
    return platform::join_path(TRY(get_app_data_dir(app)), "conversations");
}

// The id must stay a single file name, or it could lead out of the folder. "a/b" is refused, while
// ".." becomes the plain name "...json". A NUL is refused because system calls would end the path
// there.
Result<std::string> conversation_path(const std::string& folder, const std::string& id) {
    if (id.contains('/') || id.contains('\\') || id.contains('\0'))
        return fail("invalid conversation id");
    return platform::join_path(folder, id + ".json");
}

Result<Conversation> read_conversation(const std::string& path) {
    const std::string text = TRY(platform::read_text(path), "Failed to read conversation: {}");
    return TRY(json::parse<Conversation>(text), "Failed to parse conversation: {}");
}

// Takes the conversation by value, so that a caller can move it in; its messages are dropped on
// return.
ConversationSummary summarise(Conversation conversation) {
    return {.id = std::move(conversation.id),
            .title = std::move(conversation.title),
            .created_at = conversation.created_at,
            .updated_at = conversation.updated_at,
            .message_count = conversation.message_count};
}

}  // namespace

// The id is checked before the folder is created, so a refused id leaves nothing on disk.
Result<void> save_conversation(const App& app, const Conversation& conversation) {
    const std::string folder = TRY(conversations_dir(app));
    const std::string path = TRY(conversation_path(folder, conversation.id), "Failed to write conversation: {}");
    TRY(platform::create_private_folder(folder), "Failed to create conversations directory: {}");
    TRY(platform::save_file(path, json::to_pretty_text(conversation), platform::Access::Private),
        "Failed to write conversation: {}");
    return {};
}

Result<void> close_conversations(const App& app) {
    return platform::close_to_others(TRY(conversations_dir(app)));
}

Result<Conversation> load_conversation(const App& app, const std::string& conversation_id) {
    const std::string folder = TRY(conversations_dir(app));
    const std::string path = TRY(conversation_path(folder, conversation_id), "Failed to read conversation: {}");
    // Asked first, so that a missing chat gets its own message instead of a read error.
    if (!platform::exists(path))
        return fail("Conversation not found: {}", conversation_id);
    return read_conversation(path);
}

Result<std::vector<ConversationSummary>> list_conversations(const App& app) {
    const std::string folder = TRY(conversations_dir(app));
    std::vector<ConversationSummary> summaries;
    // Before the first save there is no folder, which means an empty list and not a failure.
    if (!platform::exists(folder))
        return summaries;

    const auto entries = TRY(platform::list_directory(folder));
    for (const platform::DirectoryEntry& entry : entries) {
        // Asked before each file, as parsing many long chats takes time. A stop gives up the
        // summaries gathered so far.
        if (stop_requested())
            return cancelled();
        if (platform::extension(entry.name) != "json")
            continue;
        if (auto conversation = read_conversation(platform::join_path(folder, entry.name)))
            summaries.push_back(summarise(std::move(*conversation)));
    }
    // Stable, so chats with equal times keep the order of the directory listing: times 100, 300,
    // 100 become 300, then the two 100s as they were found.
    std::ranges::stable_sort(summaries, std::greater{}, &ConversationSummary::updated_at);
    return summaries;
}

Result<void> delete_conversation(const App& app, const std::string& conversation_id) {
    const std::string folder = TRY(conversations_dir(app));
    const std::string path = TRY(conversation_path(folder, conversation_id), "Failed to delete conversation: {}");
    if (platform::exists(path))
        TRY(platform::remove_file(path), "Failed to delete conversation: {}");
    return {};
}

void add_conversation_commands(Dispatcher& commands) {
    commands.sync("save_conversation", save_conversation, {"conversation"});
    commands.sync("load_conversation", load_conversation, {"conversationId"});
    commands.sync("list_conversations", list_conversations);
    commands.sync("delete_conversation", delete_conversation, {"conversationId"});
}

}  // namespace kvaro
