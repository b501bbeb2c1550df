#include "chat/chat_input.h"

#include "base/cancellation.h"
#include "base/text.h"
#include "base/utils.h"
#include "json/json.h"
#include "platform/files.h"

namespace kvaro {
namespace {

/// Saves and cancel_chat wait in line behind a write, so a child that never reads is given up.
constexpr std::chrono::seconds write_patience{10};

std::string_view media_type(std::string_view path) {
    const std::string lower = to_ascii_lower(path);
    if (lower.ends_with(".jpg") || lower.ends_with(".jpeg"))
        return "image/jpeg";
    if (lower.ends_with(".gif"))
        return "image/gif";
    if (lower.ends_with(".webp"))
        return "image/webp";
    return "image/png";
}

Result<Json> image_block(const std::string& path) {
    const std::string bytes = TRY(platform::read_file(path), "Failed to read image '{}': {}", path);
    Json::Object source{{"type", "base64"}, {"media_type", media_type(path)}};
    source["data"] = base64_encode(bytes);
    Json::Object block{{"type", "image"}};
    block["source"] = std::move(source);
    return block;
}

std::string user_line(Json::Array blocks) {
    Json::Object message{{"role", "user"}};
    message["content"] = std::move(blocks);
    Json::Object line{{"type", "user"}, {"session_id", ""}, {"parent_tool_use_id", nullptr}};
    line["message"] = std::move(message);
    return json::to_text(Json(std::move(line))) + '\n';
}

Result<void> write_blocks(ChatSession& session, Json::Array blocks, std::optional<bool> close_stdin) {
    const CancellationScope scope(session.stop.get_token());
    const TimeLimit limit(write_patience);
    auto written = session.child.write_input(user_line(std::move(blocks)));
    if (!written && written.error().code == std::errc::operation_canceled)
        session.stop.request_stop();  // Nothing can follow half a line.
    TRY(std::move(written));
    if (close_stdin.value_or(true)) {
        session.accepts_input = false;
        session.child.close_input();
    }
    return {};
}

}  // namespace

Result<void> send_message(ChatState& state, const std::string& session_id, const std::string& message,
                          const std::optional<std::vector<std::string>>& image_paths, std::optional<bool> close_stdin) {
    const auto session = TRY(state.find(session_id));
    if (!session->accepts_input)
        return fail("Stdin not available");

    Json::Array blocks{Json::Object{{"type", "text"}, {"text", message}}};
    for (const std::string& path : image_paths.value_or(std::vector<std::string>{}))
        blocks.push_back(TRY(image_block(path)));
    TRY(write_blocks(*session, std::move(blocks), close_stdin), "Failed to send message: {}");
    return {};
}

Result<void> respond_to_tool(ChatState& state, const std::string& session_id, const std::string& tool_use_id,
                             const std::string& content, std::optional<bool> is_error,
                             std::optional<bool> close_stdin) {
    const auto session = TRY(state.find(session_id));
    if (!session->accepts_input)
        return fail("Stdin not available - session may have ended");

    const Json::Object block{{"type", "tool_result"},
                             {"tool_use_id", tool_use_id},
                             {"content", content},
                             {"is_error", is_error.value_or(false)}};
    TRY(write_blocks(*session, {block}, close_stdin), "Failed to send tool result: {}");
    return {};
}

}  // namespace kvaro
