/*
 * Pins the JSON form of the chat records, both as read and as written. A case with one text must
 * come back unchanged; a second text is the expected output or the error. Records can be read from
 * an object or from an array in field order. Types that are only sent out are checked by their
 * text alone.
 */
#include <gtest/gtest.h>

#include "chat/agent_records.h"
#include "chat/conversation_records.h"
#include "support/record_cases.h"

namespace kvaro {
namespace {

using testing::expect_records;

// Trailing fields may be missing from an array: five elements do, and messages becomes an empty
// list, though an explicit null for it is refused. 4294967296 is 2^32, one more than a u32 can
// hold.
TEST(ChatRecords, Conversations) {
    expect_records<Conversation>({
        {R"({"id":"i","title":"t","created_at":1700000000000,"updated_at":1700000000001,"message_count":3,)"
         R"("messages":[],"claude_session_id":"s","claude_session_workspace":"w"})"},
        {R"(["i","t",1,2,3])",
         R"({"id":"i","title":"t","created_at":1,"updated_at":2,"message_count":3,"messages":[]})"},
        {R"(["i","t",1,2])", "invalid length 4, expected struct Conversation with 8 elements"},
        {R"({"message_count":4294967296})", "invalid value: integer `4294967296`, expected u32"},
        {R"({"messages":null})", "invalid type: null, expected a sequence"},
    });
    // The summary has the same first five fields but no messages.
    EXPECT_EQ(json::to_text(ConversationSummary{"i", "t", 1, 2, 3}),
              R"({"id":"i","title":"t","created_at":1,"updated_at":2,"message_count":3})");
}

// Absent optional values vanish from the output, except toolCalls, which is written as null.
// False, 0 and empty lists are values and stay. The length in an error is the position of the
// first required field that is missing, not the size of the array: with three elements given,
// imageDataUrls at position 3 may be absent but toolCalls at 4 may not, hence "invalid length 4".
TEST(ChatRecords, MessagesLeaveOutAllAbsentValuesButToolCalls) {
    expect_records<ChatMessage>({
        {R"({"id":"i","role":"r","content":"c","imageDataUrls":["u"],"toolCalls":[],"timestamp":1700000000000,)"
         R"("thinking":"t","thinkingDuration":1.5,"rawEvents":[],"isInterrupted":true,"blocks":{},)"
         R"("generatedImages":[],"meetRecapUserPrompt":false,"meetRecap":0})"},
        {R"(["i","r","c",null,null,1])", R"({"id":"i","role":"r","content":"c","toolCalls":null,"timestamp":1})"},
        {R"(["i","r","c"])", "invalid length 4, expected struct ChatMessage with 14 elements"},
        {R"(["i","r","c",null,null])", "invalid length 5, expected struct ChatMessage with 14 elements"},
    });
}

// An input of null is accepted, but leaving input out is an error. An object may omit result and
// error, which are then written as null; an array must hold all six elements.
TEST(ChatRecords, ToolCallsAndImages) {
    expect_records<ToolCall>({
        {R"({"id":"i","name":"n","input":null,"status":"s"})",
         R"({"id":"i","name":"n","input":null,"status":"s","result":null,"error":null})"},
        {R"({"id":"i","name":"n","status":"s"})", "missing field `input`"},
        {R"(["i","n",{},"s",null])", "invalid length 5, expected struct ToolCall with 6 elements"},
    });
    // Unlike a tool call, an image drops its absent values. With only "l" given, positions 1 to 3
    // may be absent and prompt at 4 may not, so the length reported is 4.
    expect_records<GeneratedImage>({
        {R"({"localPath":"l","blobUrl":"u","blobExpiresAt":"e","gdriveFileId":"g","prompt":"p",)"
         R"("timestamp":1700000000000,"model":"m"})"},
        {R"(["l",null,null,null,"p",1,"m"])", R"({"localPath":"l","prompt":"p","timestamp":1,"model":"m"})"},
        {R"(["l"])", "invalid length 4, expected struct GeneratedImage with 7 elements"},
    });
}

TEST(ChatRecords, EventsAndStatusWriteAbsentValuesAsNull) {
    // The key stays even without data, so a receiver finds the same three keys in every event.
    EXPECT_EQ(json::to_text(ChatStreamEvent{"s", "done", std::nullopt}),
              R"({"session_id":"s","event_type":"done","data":null})");
    EXPECT_EQ(json::to_text(ClaudeCliStatus{true, false, std::nullopt}),
              R"({"installed":true,"authenticated":false,"error":null})");
}

TEST(ChatRecords, AgentsAndSkills) {
    // The keys are in snake case here, unlike those of the messages. The values follow the order
    // of the fields, so inserting a field shifts the ones after it.
    EXPECT_EQ(json::to_text(AgentDefinition{"i", "n", "r", "a", {"e"}, {}, true, "d", "x", "f.md", "/f.md", false}),
              R"({"id":"i","name":"n","role":"r","avatar":"a","equipped_skills":["e"],"allowed_skill_types":[],)"
              R"("include_universal_skills":true,"description":"d","instructions":"x","filename":"f.md",)"
              R"("filepath":"/f.md","is_default":false})");
    expect_records<TeamSkillSyncPayload>({
        {R"({"slug":"s","body":"b"})"},
        {R"(["s"])", "invalid length 1, expected struct TeamSkillSyncPayload with 2 elements"},
    });
    expect_records<TeamAgentSyncPayload>({
        {R"({"slug":"s","definition":"d"})"},
        {R"(["s"])", "invalid length 1, expected struct TeamAgentSyncPayload with 2 elements"},
    });
}

}  // namespace
}  // namespace kvaro
