/*
 * Runs the real agent program against a fake API that replays scripted event streams. Most tests
 * go through a Driver, which starts chats and reads their events; the last goes through the app's
 * window. Where a test lists several answers, they are used up one per request, so the list must
 * match the requests the program makes. A turn with a tool call takes two: one answer asks for the
 * tool, the next follows the tool's result. What the program sent is checked afterwards in the
 * last recorded request.
 */
#include <filesystem>

#include <fmt/format.h>

#include "e2e/rig/window.h"
#include "e2e/vault_fixture.h"
#include "support/driver.h"
#include "support/fake_server.h"
#include "support/matchers.h"
#include "support/sandbox.h"

namespace kvaro::testing {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using Object = Json::Object;

constexpr auto agent_program = KVARO_PEERS_PATH "/claude/node_modules/@anthropic-ai/claude-code-linux-x64/claude";
constexpr auto messages_path = "/v1/messages";

/// The API's stream for a message of one content block.
FakeServer::Response streamed(const Object& block, const Object& delta, std::string_view stop_reason) {
    // The program merges messages that share an id.
    static int message_count = 0;
    const Object usage{{"input_tokens", 1}, {"output_tokens", 1}};
    const Object message{{"id", fmt::format("msg_{}", ++message_count)},
                         {"type", "message"},
                         {"role", "assistant"},
                         {"model", "stand-in"},
                         {"content", Json::Array{}},
                         {"usage", usage}};
    // Frames one server-sent event, which a blank line ends. The type goes both into the event
    // line and into the data, so `members` is taken by value to be added to.
    const auto event = [](std::string_view type, Object members) {
        members["type"] = type;
        return fmt::format("event: {}\ndata: {}\n\n", type, json::to_text(Json(std::move(members))));
    };
    // The order is part of the format: the block is opened empty, filled by a delta and closed,
    // and only then does the message state why it stopped.
    return {.headers = {{"Content-Type", "text/event-stream"}},
            .parts = FakeServer::in_parts({
                event("message_start", {{"message", message}}),
                event("content_block_start", {{"index", 0}, {"content_block", block}}),
                event("content_block_delta", {{"index", 0}, {"delta", delta}}),
                event("content_block_stop", {{"index", 0}}),
                event("message_delta", {{"delta", Object{{"stop_reason", stop_reason}}}, {"usage", usage}}),
                event("message_stop", {}),
            })};
}

// The block starts with empty text, and the single delta brings all of it.
FakeServer::Response says(std::string_view text) {
    return streamed({{"type", "text"}, {"text", ""}}, {{"type", "text_delta"}, {"text", text}}, "end_turn");
}

// Asks the program to write a file. The tool's input travels as JSON text inside a JSON string,
// while the block itself opens with an empty object. The stop reason "tool_use" makes the program
// run the tool and then send another request.
FakeServer::Response writes(std::string_view path, std::string_view content) {
    const Json input = Object{{"file_path", path}, {"content", content}};
    return streamed({{"type", "tool_use"}, {"id", "toolu_1"}, {"name", "Write"}, {"input", Object{}}},
                    {{"type", "input_json_delta"}, {"partial_json", json::to_text(input)}}, "tool_use");
}

Json next_data(Driver& driver, const std::string& event) {
    return MUST(json::parse<Json>(driver.next_event(event)))["data"];
}

class RealAgent : public ::testing::Test {
protected:
    // The session id here is the agent program's own. It is the one to pass as resumeSession, not
    // the id that start_chat returns.
    struct Turn {
        Json claude_session_id;
        Json result;
    };

    // Links the program into the sandbox under the name claude before a test starts a Driver or a
    // Window.
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(agent_program)) << "Run these tests with scripts/test-peers";
        std::filesystem::create_symlink(agent_program, sandbox_path("bin/claude"));
    }

    // Starts a chat, sends one message and follows the events to the end in their fixed order:
    // init, stream batches, done.
    Turn run_turn(Driver& driver, std::string_view message, Object options = {}) const {
        options["workspace"] = vault;
        const auto session = MUST(json::parse<std::string>(MUST(driver.call("start_chat", options))));
        MUST(driver.call("send_message", {{"sessionId", session}, {"message", message}}));
        Turn turn{.claude_session_id = next_data(driver, "chat:init")["claude_session_id"]};
        // The inner loop keeps only the last line of each batch, so this ends when a batch closes
        // with the line of type "result". Were another line to follow it in the same batch, the
        // loop would wait for more.
        while (turn.result["type"] != "result") {
            const Json batch = next_data(driver, "chat:stream");
            for (const Json& line : *batch["lines"].as_array())
                turn.result = line;
        }
        // Takes the closing event too, so that the chat is over when the turn is returned.
        driver.next_event("chat:done");
        return turn;
    }

    Json last_request() const {
        const auto requests = api.requests(messages_path);
        return requests.empty() ? Json() : requests.back().json();
    }

    // The order of these members matters: the note's path needs the vault, and the environment
    // needs the server's URL.
    const std::string vault = use_vault();
    const std::string note = vault + "/Shopping.md";
    FakeServer api;
    platform::Environment environment{
        {"ANTHROPIC_API_KEY", "dummy"},
        {"ANTHROPIC_BASE_URL", api.url()},
        {"CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1"},
        {"DISABLE_AUTOUPDATER", "1"},
    };
};

TEST_F(RealAgent, WritesANoteAndRemembersItInAResumedTurn) {
    // The first two answers belong to the first turn, the tool call and the closing words; the
    // third belongs to the second turn.
    api.on_each("POST", messages_path, {writes(note, "- Crème fraîche\n"), says("It is noted."), says("One item.")});
    Driver driver(environment);

    const auto first = run_turn(driver, "Start a shopping list",
                                {{"autoApprove", true}, {"systemPrompt", "You keep lists."}, {"model", "list-keeper"}});
    EXPECT_EQ(first.result["result"], "It is noted.");
    EXPECT_EQ(file_content(note), "- Crème fraîche\n");
    // This is the request that followed the tool call, so model and system prompt must last
    // through the whole turn.
    EXPECT_EQ(last_request()["model"], "list-keeper");
    EXPECT_THAT(json::to_text(last_request()["system"]), HasSubstr("You keep lists."));

    const auto second = run_turn(driver, "How long is it?", {{"resumeSession", first.claude_session_id}});
    EXPECT_EQ(second.result["result"], "One item.");
    // The first turn's question and answer can be in this request only if the conversation was
    // really resumed.
    EXPECT_THAT(json::to_text(last_request()["messages"]),
                AllOf(HasSubstr("Start a shopping list"), HasSubstr("It is noted."), HasSubstr("How long is it?")));
}

TEST_F(RealAgent, MayNotWriteWithoutAutoApprove) {
    // Two answers are needed here as well: the refused write is reported back to the model, which
    // then gets to speak.
    api.on_each("POST", messages_path, {writes(note, "- Milk\n"), says("I may not.")});
    Driver driver(environment);

    const auto turn = run_turn(driver, "Start a shopping list");
    EXPECT_THAT(json::to_text(turn.result["permission_denials"]), HasSubstr(note));
    EXPECT_FALSE(std::filesystem::exists(note));
}

TEST_F(RealAgent, StatusTellsSignedInFromSignedOut) {
    // Without this folder the program would not be asked at all.
    std::filesystem::create_directories(home_path(".claude"));
    EXPECT_THAT(Driver(environment).call("check_claude_status"),
                IsOkWith(R"({"installed":true,"authenticated":true,"error":null})"));

    // A Driver receives the environment when it is built, so the change takes effect only in the
    // new one below.
    environment.erase("ANTHROPIC_API_KEY");
    EXPECT_THAT(Driver(environment).call("check_claude_status"),
                IsOkWith(R"({"installed":true,"authenticated":false,"error":null})"));
}

TEST_F(RealAgent, AnswersInTheChat) {
    // Given to every request, so the number of requests does not matter here.
    api.on("POST", messages_path, says("You need **milk**."));
    Window window({.environment = environment});

    window.fill("Ask about your notes…", "What do I need?");
    window.click("Send");
    // The asterisks are gone because the chat renders the answer's Markdown.
    window.expect_text("You need milk.", "Conversation");
    // Waits for the end of the turn, so the screenshot shows the finished chat.
    window.expect_gone("Stop");
    window.screenshot("real-agent");
    EXPECT_THAT(json::to_text(last_request()["messages"]), HasSubstr("What do I need?"));
}

}  // namespace
}  // namespace kvaro::testing
