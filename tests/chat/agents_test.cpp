/*
 * Drives the agent commands against real markdown files in a sandboxed home folder and compares
 * both the replies and what is left on disk. Agents live under "default" and "custom"; a test
 * writes them with put_agent, acts through call, then reads the files or folder names back.
 * Replies are matched as JSON text, so a string result carries its own quotes. Failing cases also
 * check that nothing was written.
 */
#include "chat/agents.h"

#include <filesystem>

#include "chat/claude_folder.h"
#include "chat/skills.h"
#include "chat/store_support.h"
#include "support/matchers.h"
#include "support/sandbox.h"
#include "support/test_app.h"

namespace kvaro::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// An id or name goes in unquoted and with its spaces, which lets a test write " b " or an empty
// id.
std::string agent_text(std::string_view id, std::string_view name) {
    return fmt::format("---\nid: {}\nname: {}\n---\nBody\n", id, name);
}

// The name may hold a subfolder, as in "custom/a.md". The returned path is the one to read back
// with file_content.
std::string put_agent(const std::string& name, std::string_view content) {
    return put_file(home_path(".claude/agents/" + name), content);
}

// Deriving from TestApp as well puts call and commands directly in scope. Only the agent commands
// are registered, so a test that needs others must add them itself.
struct Agents : ::testing::Test, TestApp {
    Agents() { add_agent_commands(commands); }
};

TEST_F(Agents, AreListedByNameAfterLooseFilesAreAdopted) {
    put_agent("default/z.md", agent_text("shipped", "alpha"));
    put_agent("custom/a.md", agent_text("own", "alpha"));
    // custom/a.md already exists, so this loose file is neither moved over it nor listed; it stays
    // where it is.
    put_agent("a.md", agent_text("clashing", "Clash"));
    put_agent("loose.md", agent_text("loose", "Zed"));
    // The suffix is matched by case, so .MD is passed over, and plain.md is left out because it
    // has no front matter.
    put_agent("custom/upper.MD", agent_text("upper", "Upper"));
    put_agent("custom/plain.md", "No front matter");

    std::vector<std::string> listed;
    for (const auto& agent : get_kvaro_agents())
        listed.push_back(
            fmt::format("{} {} {}", agent.id, agent.is_default, agent.filepath.substr(agents_dir().size())));
    // Names sort by byte, so "Zed" (0x5A) comes before "alpha" (0x61). Of the two agents named
    // alpha, the shipped one comes first.
    EXPECT_THAT(listed,
                ElementsAre("loose false /custom/loose.md", "shipped true /default/z.md", "own false /custom/a.md"));
    EXPECT_THAT(entry_names(agents_dir()), ElementsAre("a.md", "custom", "default"));
}

TEST_F(Agents, AreCreatedOnceUnderASafeName) {
    for (const auto* slug : {"", "my agent", "a.b", "../a", "é"}) {
        EXPECT_THAT(call("create_agent", {{"slug", slug}, {"content", ""}}),
                    FailsWith("Invalid agent name. Use only letters, numbers, hyphens, and underscores."));
    }
    // Even the parent folder must not appear when the name is refused.
    EXPECT_FALSE(std::filesystem::exists(claude_dir()));

    MUST(call("create_agent", {{"slug", "my-agent_2"}, {"content", "first"}}));
    EXPECT_THAT(call("create_agent", {{"slug", "my-agent_2"}, {"content", "second"}}),
                FailsWith("Agent 'my-agent_2' already exists."));
    // The text has no front matter, so the agent is found by its file name, and the refused second
    // call left "first" in place.
    EXPECT_THAT(call("get_agent_content", {{"id", "my-agent_2"}}), IsOkWith(R"("first")"));
}

// The ids and file names are crossed on purpose: a.md holds id z and z.md holds id a. Asking for z
// must read a.md, and deleting a must remove z.md.
TEST_F(Agents, AnIdBeatsAnotherAgentsFileName) {
    put_agent("custom/a.md", agent_text("z", "A"));
    put_agent("custom/z.md", agent_text("a", "Z"));
    EXPECT_THAT(call("get_agent_content", {{"id", "z"}}), IsOkWith(HasSubstr("name: A")));
    MUST(call("delete_agent", {{"id", "a"}}));
    EXPECT_THAT(entry_names(custom_agents_dir()), ElementsAre("a.md"));
}

TEST_F(Agents, ShippedOnesCannotBeTouched) {
    put_agent("default/d.md", agent_text("d", "D"));
    for (const auto* command : {"get_agent_content", "save_agent_content", "delete_agent", "add_skill_to_agent"}) {
        // One argument set serves all four commands, which name the agent by either id or agentId.
        // The content "---" parses, so the refusal is about the agent and not the text.
        EXPECT_THAT(call(command, {{"id", "d"}, {"agentId", "d"}, {"content", "---"}, {"skillSlug", "s"}}),
                    FailsWith("Agent 'd' not found or is a default agent."));
    }
}

TEST_F(Agents, SavingChecksBeforeItWrites) {
    const auto path = put_agent("custom/a.md", agent_text("a", "A"));
    put_agent("custom/b.md", agent_text("b", "B"));
    put_agent("default/d.md", agent_text("d", "D"));

    // Ids are compared after trimming, so " b " clashes with the b held by custom/b.md.
    const std::pair<std::string, std::string> refused[]{
        {"text", "Invalid frontmatter: could not parse agent markdown."},
        {agent_text("", "A"), "Invalid id: use only letters, numbers, hyphens, and underscores."},
        {agent_text(" b ", "A"), R"(Another agent already has id "b". Choose a unique id.)"},
        {agent_text("a", "B"), R"(Another agent already has name "B". Choose a unique name.)"},
    };
    for (const auto& [content, error] : refused)
        EXPECT_THAT(call("save_agent_content", {{"id", "a"}, {"content", content}}), FailsWith(error));
    EXPECT_EQ(file_content(path), agent_text("a", "A"));

    // An agent doesn't clash with itself, and it may take over the id and name of a shipped agent.
    // The text is stored exactly as sent, including the spaces around the id.
    for (const auto& content : {agent_text(" a ", "A"), agent_text("d", "D")}) {
        MUST(call("save_agent_content", {{"id", "a"}, {"content", content}}));
        EXPECT_EQ(file_content(path), content);
    }
}

TEST_F(Agents, EquippingKeepsTheListSortedAndInjectsNothing) {
    const std::string original = "---\r\nequipped-skills: [zeta, beta]\r\n---\r\n";
    const auto path = put_agent("custom/a.md", original);
    const auto equip = [&](const char* slug) {
        return call("add_skill_to_agent", {{"agentId", "a"}, {"skillSlug", slug}});
    };

    // A comma would add a second entry, and a bracket with a line break would end the list and
    // start a new key in the front matter.
    for (const auto* slug : {"", " ", "a,b", "x]\nid: other", "x\r"})
        EXPECT_THAT(equip(slug), FailsWith(StartsWith("Invalid skill name: ")));
    MUST(equip("beta"));
    // A skill that is already equipped leaves the file byte for byte as it was, even though [zeta,
    // beta] is unsorted.
    EXPECT_EQ(file_content(path), original);

    MUST(equip("alpha"));
    // A real addition sorts the whole list and keeps the CRLF line endings.
    EXPECT_EQ(file_content(path), "---\r\nequipped-skills: [alpha, beta, zeta]\r\n---\r\n");

    // The reader takes the last of a repeated key, so the rewrite must leave no other copy.
    put_file(path, "---\nid: a\nequipped-skills: [note-style]\nequipped-skills : [meeting-summary]\n---\nBody\n");
    MUST(equip("alpha"));
    // The value of the last copy survives and note-style from the first is dropped. The space
    // before the colon doesn't make it another key.
    EXPECT_EQ(file_content(path), "---\nid: a\nequipped-skills: [alpha, meeting-summary]\n---\nBody\n");

    put_file(path, "text");
    EXPECT_THAT(equip("alpha"), FailsWith("Failed to parse agent markdown."));
}

TEST_F(Agents, AnIdThatTwoFilesHoldIsAnErrorThatNamesBoth) {
    const auto first = put_agent("custom/writer.md", agent_text("writer", "Writer"));
    const auto copy = put_agent("custom/writer copy.md", agent_text("writer", "Writer"));
    // The names come in byte order, a space (0x20) before a dot (0x2E). That one file is called
    // writer.md doesn't settle which is meant.
    const std::string both = R"(Two agent files have the id "writer": writer copy.md and writer.md.)";
    EXPECT_THAT(call("add_skill_to_agent", {{"agentId", "writer"}, {"skillSlug", "alpha"}}),
                FailsWith(StartsWith(both)));
    EXPECT_THAT(call("get_agent_content", {{"id", "writer"}}), FailsWith(StartsWith(both)));
    EXPECT_EQ(file_content(first), agent_text("writer", "Writer"));
    EXPECT_EQ(file_content(copy), agent_text("writer", "Writer"));
}

TEST_F(Agents, ACustomAgentWithAShippedAgentsIdIsListedOnceInItsPlace) {
    put_agent("default/writer.md", agent_text("writer", "Shipped writer"));
    put_agent("custom/mine.md", agent_text("writer", "My writer"));
    const auto agents = get_kvaro_agents();
    // The custom agent hides the shipped one with the same id, so there is one entry and not two.
    ASSERT_EQ(agents.size(), 1u);
    EXPECT_EQ(agents.front().name, "My writer");
    EXPECT_FALSE(agents.front().is_default);

    put_agent("custom/copy.md", agent_text("writer", "Copy"));
    // The next call belongs to the skill commands, which the fixture doesn't register.
    add_skill_commands(commands);
    EXPECT_THAT(
        call("get_effective_skill_file_paths", {{"agentId", "writer"}}),
        FailsWith(R"(Two agent files have the id "writer": copy.md and mine.md. Give one of them another id.)"));
}

TEST_F(Agents, ThePageCanHaveATextParsed) {
    // A lone "---" is enough to parse. The text comes from the caller and not from a file, so
    // filepath is empty.
    EXPECT_THAT(call("parse_agent_markdown", {{"content", "---"}, {"filename", "f.md"}}),
                IsOkWith(HasSubstr(R"("filename":"f.md","filepath":"")")));
    EXPECT_THAT(call("parse_agent_markdown", {{"content", "text"}, {"filename", "f.md"}}),
                FailsWith("Failed to parse agent markdown"));
}

TEST_F(Agents, TheSelectionIsKeptAndADamagedOneIsEmpty) {
    const auto path = MUST(app_data_dir()) + "/selected-agents.json";
    EXPECT_THAT(call("get_selected_agents"), IsOkWith("[]"));
    MUST(call("set_selected_agents", {{"ids", Json::Array{"b", "a"}}}));
    // The order given is kept, not sorted.
    EXPECT_EQ(file_content(path), "[\n  \"b\",\n  \"a\"\n]");
    EXPECT_THAT(call("get_selected_agents"), IsOkWith(R"(["b","a"])"));

    // One entry that isn't a string discards the whole selection, including the valid "a".
    put_file(path, R"(["a", 1])");
    EXPECT_THAT(call("get_selected_agents"), IsOkWith("[]"));
}

TEST_F(Agents, ATeamSyncReplacesThatTeamsFilesOnly) {
    const std::string team(32, 'a');
    const auto prefix = "kvaro-team-" + team + "_";
    const auto other_team = "kvaro-team-" + std::string(32, 'b') + "_x.md";
    // The files are empty, so only their names can tell which team they belong to. "notes" is not
    // a team id, so that file must survive the sync.
    for (const auto& name : {prefix + "old.md", other_team, std::string("kvaro-team-notes.md")})
        put_agent("custom/" + name, "");

    Json::Array agents;
    for (const auto* slug : {"", "../x", "sub\\x", "a:b", "new"})
        agents.push_back(Json::Object{{"slug", slug}, {"definition", "text"}});
    // The agents are captured by reference, so a later assignment to them changes what the next
    // sync sends.
    const auto sync = [&](const std::string& id) {
        return call("sync_team_agents_to_disk", {{"teamId", id}, {"agents", agents}});
    };

    // These ids have 31 digits, 33 digits, and 32 characters with one that isn't hexadecimal.
    for (const auto& id : {team.substr(1), team + "a", team.substr(1) + "g"})
        EXPECT_THAT(sync(id), FailsWith("Invalid team id"));
    // The dashed form has the same 32 digits and so names the same team. Slugs that are empty or
    // hold a separator or colon are skipped without failing the sync.
    MUST(sync("aaaaaaaa-aaaa-aaaa-aaaa-aaaaaaaaaaaa"));
    EXPECT_THAT(entry_names(custom_agents_dir()), ElementsAre(prefix + "new.md", other_team, "kvaro-team-notes.md"));
    EXPECT_EQ(file_content(custom_agents_dir() + "/" + prefix + "new.md"), "text");

    // A folder that isn't empty now stands where the agent's file should go, which makes the write
    // fail.
    put_agent("custom/" + prefix + "x.md/in-the-way", "");
    agents = {Json::Object{{"slug", "x"}, {"definition", ""}}};
    EXPECT_THAT(sync(team), FailsWith(StartsWith("Failed to write team agent x: ")));
}

}  // namespace
}  // namespace kvaro::testing
