#include "chat/chat_output.h"

#include <exception>
#include <future>
#include <new>

#include "app/app.h"
#include "app/live_output.h"
#include "base/cancellation.h"
#include "base/log.h"
#include "base/text.h"
#include "chat/conversation_records.h"

namespace kvaro {
namespace {

using platform::Channel;
using platform::leftover_grace;

/// Each line of the program's output is one JSON event. The largest carry a tool's result, such as a file or an image
/// in base64, and no request to the model may exceed 32 MB, so twice that leaves room. A program that never ends its
/// line is stopped there rather than let it take all memory.
constexpr std::size_t longest_line = 64 << 20;
constexpr std::size_t longest_line_mib = longest_line >> 20;
/// Of the program's standard error in one turn, the page and the log get this much; a program that writes it without
/// end gets no more room.
constexpr std::size_t kept_error_output = 64 << 10;

void emit(const App& app, const ChatSession& session, const std::string& type, Json data = {}) {
    app.emit("chat:" + type, ChatStreamEvent{session.id, type, std::move(data)});
}

void emit_error(const App& app, const ChatSession& session, const std::string& text) {
    emit(app, session, "error", Json::Object{{"error", text}});
}

std::string relay_failure(const std::exception& exception) {
    if (dynamic_cast<const std::bad_alloc*>(&exception) != nullptr)
        return "Kvaro ran out of memory while it relayed the answer; the answer was stopped.";
    return fmt::format("The answer could not be relayed, and was stopped: {}", exception.what());
}

/// Whatever the relay throws, which can only be a lack of memory or threads, ends the turn as a failure of its own.
void stop_turn_on_exception(const App& app, ChatSession& session, FunctionRef<void()> relay) {
    try {
        relay();
    } catch (const std::exception& exception) {
        log_error("[Kvaro] ❌ Relaying the chat failed: {}", exception.what());
        session.stop.request_stop();
        session.child.shut_down();
        try {
            emit_error(app, session, relay_failure(exception));
        } catch (const std::exception& again) {  // The end of the turn may still get through.
            log_error("[Kvaro] ❌ The page could not be told: {}", again.what());
        }
    }
}

/// Lines go to the page together, a bounded batch a tenth of a second, so that an agent that writes without end
/// leaves room in the outbox for the answers the page waits for. Only one that writes faster than any real answer
/// comes loses lines between the first and the last ones, which the page is told the count of.
void send_lines(const App& app, ChatSession& session, Json::Array batch, std::uint64_t left_out) {
    stop_turn_on_exception(app, session, [&] {
        Json::Array lines;
        lines.reserve(batch.size());
        for (Json& sent : batch) {
            const std::string& line = *sent["line"].as_string();
            auto parsed = json::parse(line);
            lines.push_back(parsed ? std::move(*parsed) : Json::Object{{"raw", line}});
        }
        emit(app, session, "stream", Json::Object{{"lines", std::move(lines)}, {"left_out", left_out}});
    });
}

void tell_session_id(const App& app, const ChatSession& session, const std::string& line) {
    // Only the first lines say it, so most lines need no parsing here.
    if (!line.contains("init"))
        return;
    const auto parsed = json::parse(line);
    if (!parsed)
        return;
    const Json& value = *parsed;
    if (value["type"] == "system" && value["subtype"] == "init" && value["session_id"].as_string())
        emit(app, session, "init", Json::Object{{"claude_session_id", value["session_id"]}});
}

Result<void> read_chat_stream(const App& app, ChatSession& session) {
    const CancellationScope scope(session.stop.get_token());
    // Sends what is left before an error or the end is told.
    LiveOutput live(
        [&](Json::Array lines, std::uint64_t left_out) { send_lines(app, session, std::move(lines), left_out); });
    while (true) {
        auto read = session.child.read_line(Channel::Output, longest_line);
        if (!read && read.error().code == std::errc::message_size)
            return fail("The assistant sent a line longer than {} MiB; its answer was stopped.", longest_line_mib);
        auto line = TRY(std::move(read));
        if (!line)
            return {};
        if (!is_valid_utf8(*line))
            return fail("stream did not contain valid UTF-8");
        if (line->empty())
            continue;
        tell_session_id(app, session, *line);
        live.add(Channel::Output, std::move(*line));
    }
}

void read_chat_stderr(const App& app, ChatSession& session) {
    std::size_t room = kept_error_output;
    while (true) {
        const auto read = session.child.read_cut_line(Channel::Error, kept_error_output);
        if (!read || !*read)
            return;
        const std::string& line = **read;
        if (line.empty() || !is_valid_utf8(line) || room == 0)
            continue;
        std::string kept(cut_to_bytes(line, room));
        room -= kept.size();
        if (kept.size() < line.size()) {
            kept += " [… the rest of the error output was left out]";
            room = 0;
        }
        log_error("[Claude CLI stderr]: {}", kept);
        emit(app, session, "error", Json::Object{{"stderr", std::move(kept)}});
    }
}

void relay_until_output_ends(const App& app, ChatSession& session) {
    const std::jthread undertaker = platform::end_leftovers_after_exit(session.child);
    const auto outcome = read_chat_stream(app, session);
    if (outcome)
        return;
    if (outcome.error().code != std::errc::operation_canceled)
        emit_error(app, session, outcome.error().text);
    session.child.shut_down();
}

}  // namespace

void relay_chat(const App& app, ChatState& state, ChatSession& session) {
    std::future<void> errors_ended;
    std::jthread error_reader;
    stop_turn_on_exception(app, session, [&] {
        std::packaged_task<void()> relay_errors(
            [&] { stop_turn_on_exception(app, session, [&] { read_chat_stderr(app, session); }); });
        errors_ended = relay_errors.get_future();
        error_reader = start_worker(std::move(relay_errors));
        relay_until_output_ends(app, session);
    });
    const auto await_errors = [&] {
        if (errors_ended.valid())
            errors_ended.wait_for(leftover_grace);
    };

    state.end(session.id);
    session.child.close_input();
    await_errors();  // So that the page learns why a child died before it closes the turn.
    emit(app, session, "done");

    // The program may still be saving the conversation for the next turn to resume.
    if (session.child.wait())
        await_errors();
    else
        session.child.shut_down();
}

}  // namespace kvaro
