/*
 * Defines the records of saved chats and of the events of a running one, each with a table that
 * pairs JSON keys with members. A Conversation holds ChatMessages, which in turn hold ToolCalls
 * and GeneratedImages, while ConversationSummary repeats only the header of a Conversation for
 * lists. The keys are the format of the files on disk: a member can be renamed freely, but a
 * renamed key no longer matches what was saved before.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/field.h"
#include "json/value.h"

namespace kvaro {

// One use of a tool within a message. Nothing here ties `result` and `error` to `status`, so code
// that fills one must keep the others in step.
struct ToolCall {
    std::string id;
    std::string name;
    // Free JSON, because the arguments differ from tool to tool.
    Json input;
    /// "running", "completed" or "error".
    std::string status;
    std::optional<std::string> result;
    std::optional<std::string> error;

    static constexpr std::string_view record_name = "ToolCall";
    // The table holds pointers to members, so it can be read without a ToolCall at hand. Unlike
    // most optional members in this file, `result` and `error` carry no flags here.
    static constexpr auto fields() {
        return std::tuple{
            Field{"id", &ToolCall::id},         Field{"name", &ToolCall::name},     Field{"input", &ToolCall::input},
            Field{"status", &ToolCall::status}, Field{"result", &ToolCall::result}, Field{"error", &ToolCall::error},
        };
    }
};

struct GeneratedImage {
    /// Relative to the vault.
    std::string local_path;
    /// A hosted copy, good until `blob_expires_at`.
    std::optional<std::string> blob_url;
    // Text, unlike the numeric `timestamp`, so the two cannot be compared without parsing this
    // one.
    std::optional<std::string> blob_expires_at;
    std::optional<std::string> gdrive_file_id;
    std::string prompt;
    uint64_t timestamp = 0;
    std::string model;

    static constexpr std::string_view record_name = "GeneratedImage";
    static constexpr auto fields() {
        return std::tuple{
            Field{"localPath", &GeneratedImage::local_path},
            Field{"blobUrl", &GeneratedImage::blob_url, Omitted | Defaulted},
            Field{"blobExpiresAt", &GeneratedImage::blob_expires_at, Omitted | Defaulted},
            Field{"gdriveFileId", &GeneratedImage::gdrive_file_id, Omitted | Defaulted},
            Field{"prompt", &GeneratedImage::prompt},
            Field{"timestamp", &GeneratedImage::timestamp},
            Field{"model", &GeneratedImage::model},
        };
    }
};

/// The free JSON members belong to the page; the back end only keeps them.
struct ChatMessage {
    std::string id;
    /// "user" or "assistant".
    std::string role;
    std::string content;
    // No list and an empty list are different values here, as they are for `tool_calls` and
    // `generated_images`.
    std::optional<std::vector<std::string>> image_data_urls;
    // The one optional member of this record whose key carries no flags.
    std::optional<std::vector<ToolCall>> tool_calls;
    /// Milliseconds since the Unix epoch.
    uint64_t timestamp = 0;
    std::optional<std::string> thinking;
    /// Milliseconds.
    std::optional<double> thinking_duration;
    std::optional<Json> raw_events;
    // Absent, false and true are three values. Testing the optional itself asks only whether a
    // value is there, so a stored false would pass that test; read the value as well.
    std::optional<bool> is_interrupted;
    std::optional<Json> blocks;
    std::optional<std::vector<GeneratedImage>> generated_images;
    /// Marks the user message that asked for a meeting recap.
    std::optional<bool> meet_recap_user_prompt;
    std::optional<Json> meet_recap;

    static constexpr std::string_view record_name = "ChatMessage";
    static constexpr auto fields() {
        return std::tuple{
            Field{"id", &ChatMessage::id},
            Field{"role", &ChatMessage::role},
            Field{"content", &ChatMessage::content},
            Field{"imageDataUrls", &ChatMessage::image_data_urls, Omitted | Defaulted},
            Field{"toolCalls", &ChatMessage::tool_calls},
            Field{"timestamp", &ChatMessage::timestamp},
            Field{"thinking", &ChatMessage::thinking, Omitted | Defaulted},
            Field{"thinkingDuration", &ChatMessage::thinking_duration, Omitted | Defaulted},
            Field{"rawEvents", &ChatMessage::raw_events, Omitted | Defaulted},
            Field{"isInterrupted", &ChatMessage::is_interrupted, Omitted | Defaulted},
            Field{"blocks", &ChatMessage::blocks, Omitted | Defaulted},
            Field{"generatedImages", &ChatMessage::generated_images, Omitted | Defaulted},
            Field{"meetRecapUserPrompt", &ChatMessage::meet_recap_user_prompt, Omitted | Defaulted},
            Field{"meetRecap", &ChatMessage::meet_recap, Omitted | Defaulted},
        };
    }
};

/// One saved chat. Times are milliseconds since the Unix epoch.
struct Conversation {
    // Also the name of the file: "a1" is kept in a1.json. An id with a slash, a backslash or a NUL
    // is refused when the path is built.
    std::string id;
    std::string title;
    uint64_t created_at = 0;
    // The sort key of list_conversations. Saving stores it as given and does not set it to the
    // present time.
    uint64_t updated_at = 0;
    /// As the page counted them, which may include a reply that was still streaming.
    uint32_t message_count = 0;
    // Saving does not compare its length with `message_count`, so neither can be derived from the
    // other.
    std::vector<ChatMessage> messages;
    /// The agent program's own session, which can be resumed only in `claude_session_workspace`.
    std::optional<std::string> claude_session_id;
    std::optional<std::string> claude_session_workspace;

    static constexpr std::string_view record_name = "Conversation";
    // These keys are in snake case while those of ChatMessage are in camel case. Both spellings
    // are part of the saved files, so they must not be made alike.
    static constexpr auto fields() {
        return std::tuple{
            Field{"id", &Conversation::id},
            Field{"title", &Conversation::title},
            Field{"created_at", &Conversation::created_at},
            Field{"updated_at", &Conversation::updated_at},
            Field{"message_count", &Conversation::message_count},
            Field{"messages", &Conversation::messages, Defaulted},
            Field{"claude_session_id", &Conversation::claude_session_id, Omitted | Defaulted},
            Field{"claude_session_workspace", &Conversation::claude_session_workspace, Omitted | Defaulted},
        };
    }
};

// What a list of chats needs, without the messages. It is filled from a whole Conversation by
// summarise, so a field added here needs a source there too.
struct ConversationSummary {
    std::string id;
    std::string title;
    uint64_t created_at = 0;
    uint64_t updated_at = 0;
    uint32_t message_count = 0;

    static constexpr auto fields() {
        return std::tuple{
            Field{"id", &ConversationSummary::id},
            Field{"title", &ConversationSummary::title},
            Field{"created_at", &ConversationSummary::created_at},
            Field{"updated_at", &ConversationSummary::updated_at},
            Field{"message_count", &ConversationSummary::message_count},
        };
    }
};

/// The payload of every chat event.
struct ChatStreamEvent {
    std::string session_id;
    /// "init", "stream", "error" or "done".
    std::string event_type;
    std::optional<Json> data;

    static constexpr auto fields() {
        return std::tuple{
            Field{"session_id", &ChatStreamEvent::session_id},
            Field{"event_type", &ChatStreamEvent::event_type},
            Field{"data", &ChatStreamEvent::data},
        };
    }
};

}  // namespace kvaro
