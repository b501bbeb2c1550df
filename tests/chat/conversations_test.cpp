/*
 * Saves, lists, loads and deletes conversations through the commands and checks the JSON files
 * they leave in the app's data folder. Each conversation is one file named after its id, so tests
 * also plant files there directly to see what the list accepts. The later tests cover file modes
 * and ids that would lead out of the folder.
 */
#include "chat/conversations.h"

#include <filesystem>

#include "platform/files.h"
#include "support/matchers.h"
#include "support/sandbox.h"
#include "support/test_app.h"

namespace kvaro::testing {
namespace {

using ::testing::StartsWith;

class Conversations : public ::testing::Test {
protected:
    Conversations() { add_conversation_commands(kvaro.commands); }

    // The count of 7 comes with no messages at all, so a 7 in the list shows that the stored
    // number is used and the messages aren't counted.
    static std::string record(const std::string& id, uint64_t updated_at = 2) {
        return json::to_text(Conversation{.id = id, .title = "T", .updated_at = updated_at, .message_count = 7});
    }
    // The text is parsed first because the command takes the conversation as an object, not as a
    // string.
    Reply save(const std::string& text) {
        return kvaro.call("save_conversation", {{"conversation", MUST(json::parse(text))}});
    }
    Reply load(const std::string& id) { return kvaro.call("load_conversation", {{"conversationId", id}}); }
    Reply remove(const std::string& id) { return kvaro.call("delete_conversation", {{"conversationId", id}}); }

    TestApp kvaro;
    const std::string folder = MUST(app_data_dir()) + "/conversations/";
};

TEST_F(Conversations, AreSavedReplacedLoadedAndDeleted) {
    EXPECT_THAT(kvaro.call("list_conversations"), IsOkWith("[]"));
    EXPECT_THAT(remove("a"), IsOkWith("null"));
    // Neither listing nor deleting creates the folder, and deleting what isn't there succeeds.
    EXPECT_FALSE(platform::exists(folder));

    MUST(save(record("a", 1000)));
    // The second save has an earlier updated_at, 2 after 1000, and still replaces the first: the
    // last save wins, not the newest time.
    MUST(save(record("a")));
    EXPECT_EQ(file_content(folder + "a.json"), json::to_pretty_text(MUST(json::parse<Conversation>(record("a")))));
    EXPECT_THAT(load("a"), IsOkWith(record("a")));
    EXPECT_THAT(kvaro.call("list_conversations"),
                IsOkWith(R"([{"id":"a","title":"T","created_at":0,"updated_at":2,"message_count":7}])"));

    MUST(remove("a"));
    EXPECT_THAT(load("a"), FailsWith("Conversation not found: a"));
}

TEST_F(Conversations, ListIsNewestFirstAndHoldsOnlyWhatLoads) {
    // 1 << 63 doesn't fit a signed 64-bit number; compared as one it would be negative and sort
    // last instead of first.
    for (const auto& [id, time] : {std::pair{"old", 1ULL}, {"new", 1ULL << 63}, {"between", 5ULL}})
        MUST(save(record(id, time)));
    // The records are valid, so it is the file names that keep them out: wrong case, no suffix,
    // and nothing before the suffix.
    for (const char* name : {"a.JSON", "a", ".json"})
        put_file(folder + name, record("misnamed"));
    put_file(folder + "trailing.json", record("trailing") + "x");
    put_file(folder + "folder.json/inner.json", record("inner"));
    // The saver lives until the test ends, so its unfinished write is still pending while the list
    // is read.
    auto unfinished = MUST(platform::FileSaver::create(folder + "unfinished.json"));
    MUST(unfinished.append(record("unfinished")));

    std::vector<std::string> ids;
    for (const auto& summary : MUST(list_conversations(kvaro.app)))
        ids.push_back(summary.id);
    EXPECT_THAT(ids, ::testing::ElementsAre("new", "between", "old"));
    // The list skips these entries silently, while asking for one by id gives the reason.
    EXPECT_THAT(load("trailing"), FailsWith(StartsWith("Failed to parse conversation: ")));
    EXPECT_THAT(load("folder"), FailsWith(StartsWith("Failed to read conversation: ")));
    EXPECT_THAT(remove("folder"), FailsWith(StartsWith("Failed to delete conversation: ")));
}

TEST_F(Conversations, AreTheUsersAlone) {
    MUST(save(record("a")));
    EXPECT_EQ(file_mode(folder), 0700U);
    EXPECT_EQ(file_mode(folder + "a.json"), 0600U);

    // As an older Kvaro left them: a new save closes the folder and its own file, the start all the others.
    const std::string old = put_file(folder + "old.json", record("old"));
    // These modes let other users in, so the checks below can't pass merely because the files were
    // created closed.
    std::filesystem::permissions(folder, std::filesystem::perms(0755));
    for (const std::string& file : {folder + "a.json", old})
        std::filesystem::permissions(file, std::filesystem::perms(0644));
    MUST(save(record("a")));
    EXPECT_EQ(file_mode(folder), 0700U);
    EXPECT_EQ(file_mode(folder + "a.json"), 0600U);
    // A save touches only its own file. The folder's mode already bars other users from this one
    // until close_conversations reaches it.
    EXPECT_EQ(file_mode(old), 0644U);
    MUST(close_conversations(kvaro.app));
    EXPECT_EQ(file_mode(old), 0600U);
}

TEST_F(Conversations, IdCannotLeaveTheFolder) {
    // The last id below is "a" followed by a NUL byte. Cut off at the NUL it would name this
    // conversation, so it has to exist for the refusal to mean anything.
    MUST(save(record("a")));
    // The file sits beside the folder and ends in .json, so "../settings" plus the suffix would
    // reach it. The same target is tried as an absolute path and with a backslash.
    const std::string settings = put_file(folder + "../settings.json", "mine");
    for (const std::string& id : {std::string("../settings"), folder + "../settings", {"..\\settings"}, {"a\0", 2}}) {
        EXPECT_THAT(save(record(id)), FailsWith("Failed to write conversation: invalid conversation id"));
        EXPECT_THAT(load(id), FailsWith("Failed to read conversation: invalid conversation id"));
        EXPECT_THAT(remove(id), FailsWith("Failed to delete conversation: invalid conversation id"));
    }
    EXPECT_EQ(file_content(settings), "mine");
}

}  // namespace
}  // namespace kvaro::testing
