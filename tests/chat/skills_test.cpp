#include "chat/skills.h"

#include <filesystem>

#include "chat/claude_folder.h"
#include "chat/skill_store.h"
#include "support/matchers.h"
#include "support/sandbox.h"
#include "support/test_app.h"

namespace kvaro::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

std::string put_skill(const std::string& slug) {
    return put_file(home_path(".claude/skills/" + slug + "/SKILL.md"), "text");
}

struct Skills : ::testing::Test, TestApp {
    Skills() { add_skill_commands(commands); }
};

TEST_F(Skills, AreFoldersWithASkillFileOrMarkdownFiles) {
    EXPECT_THAT(call("get_all_skills"), IsOkWith("[]"));
    for (const auto* name : {"a/other.md", "b/SKILL.md", "b-2/SKILL.md", "b.md", "c.md.md", "d.txt", "e.md/other"})
        put_file(skills_dir() + "/" + name);
    EXPECT_THAT(call("get_all_skills"), IsOkWith(R"(["b","b","b-2","c"])"));
}

TEST_F(Skills, AreCreatedEditedAndDeleted) {
    for (const std::string slug : {"", "my skill", "../x"}) {
        EXPECT_THAT(call("create_skill", {{"slug", slug}, {"content", ""}}),
                    FailsWith("Invalid skill name: '" + slug + "'. Use only letters, numbers, and hyphens."));
    }
    MUST(call("create_skill", {{"slug", "my_skill-2"}, {"content", "one"}}));
    EXPECT_THAT(call("create_skill", {{"slug", "my_skill-2"}, {"content", ""}}),
                FailsWith("Skill 'my_skill-2' already exists."));
    EXPECT_THAT(call("get_skill_content", {{"slug", "my_skill-2"}}), IsOkWith(R"("one")"));
    MUST(call("create_skill", {{"slug", "b"}, {"content", ""}}));
    EXPECT_EQ(file_content(skill_index_path()), "\n@skills/my_skill-2/SKILL.md\n\n@skills/b/SKILL.md\n");

    MUST(call("save_skill_content", {{"slug", "b"}, {"content", "two"}}));
    EXPECT_EQ(file_content(skill_file_path("b")), "two");

    ASSERT_FALSE(std::filesystem::exists(custom_agents_dir()));
    MUST(call("delete_skill", {{"slug", "my_skill-2"}}));
    EXPECT_THAT(get_all_skills(), ElementsAre("b"));
}

TEST_F(Skills, DeletingOneTakesItFromTheIndexAndFromCustomAgents) {
    put_skill("pdf");
    put_file(skill_index_path(),
             "# Head\r\n @skills/pdf/SKILL.md \r\n@skills/pdf-tools\r\n@skills/pdf/more.md\r\n@skills//x\r\n");
    const std::string equipped = "---\nequipped-skills: [pdf, z, pdf, a]\n---\n";
    const auto custom = put_file(custom_agents_dir() + "/a.md", equipped);
    const auto shipped = put_file(default_agents_dir() + "/a.md", equipped);
    const auto unrelated = put_file(custom_agents_dir() + "/b.md", "---\r\n---\r\n");
    EXPECT_THAT(call("get_skills"), IsOkWith(R"(["pdf","pdf-tools"])"));

    MUST(call("delete_skill", {{"slug", "pdf"}}));
    EXPECT_EQ(file_content(skill_index_path()), "# Head\n@skills/pdf-tools\n@skills//x");
    EXPECT_EQ(file_content(custom), "---\nequipped-skills: [z, a]\n---\n");
    EXPECT_EQ(file_content(shipped), equipped);
    EXPECT_EQ(file_content(unrelated), "---\r\n---\r\n");
}

TEST_F(Skills, TroubleWithTheIndexOrTheAgentsIsReported) {
    put_skill("a");
    put_file(custom_agents_dir());
    EXPECT_THAT(call("delete_skill", {{"slug", "a"}}), FailsWith(StartsWith("Failed to read agents dir: ")));

    put_file(skill_index_path() + "/in-the-way");
    EXPECT_THAT(call("create_skill", {{"slug", "a"}, {"content", ""}}),
                FailsWith(StartsWith("Failed to update kvaro-skills.md: ")));
    EXPECT_THAT(call("delete_skill", {{"slug", "a"}}), FailsWith(StartsWith("Failed to read kvaro-skills.md: ")));
}

TEST_F(Skills, BuiltInOnesCannotBeChangedUnderAnySpelling) {
    const auto path = put_skill("own");
    put_skill(".");
    put_skill("..");
    put_file(builtin_skills_path(), R"(["own"])");
    EXPECT_THAT(call("get_builtin_skill_slugs"), IsOkWith(R"(["own"])"));

    for (const auto& [command, verb] : {std::pair{"save_skill_content", "modified"}, {"delete_skill", "deleted"}}) {
        EXPECT_THAT(call(command, {{"slug", "own"}, {"content", ""}}),
                    FailsWith(fmt::format("Skill 'own' is a built-in skill and cannot be {}.", verb)));
        for (const std::string slug : {"", ".", "..", "own/", "./own", "own/.", "missing"})
            EXPECT_THAT(call(command, {{"slug", slug}, {"content", ""}}), FailsWith("Skill '" + slug + "' not found."));
    }
    EXPECT_EQ(file_content(path), "text");
}

TEST_F(Skills, NothingOutsideTheirFolderIsRead) {
    put_skill("a");
    put_skill("../outside");
    for (const auto& slug : {std::string("../outside"), std::string("a/../../outside"), claude_dir() + "/outside"}) {
        EXPECT_THAT(call("get_skill_content", {{"slug", slug}}),
                    FailsWith("Failed to read skill " + slug + ": invalid skill name"));
        put_file(custom_agents_dir() + "/a.md", "---\nid: a\ninclude-universal-skills: no\nequipped-skills: " + slug);
        EXPECT_THAT(call("get_effective_skill_file_paths", {{"agentId", "a"}}), IsOkWith("[]"));
    }
}

TEST_F(Skills, AllAreUniversalUntilAScopeIsSet) {
    put_skill("a");
    put_skill("b");
    EXPECT_THAT(call("get_universal_skill_slugs"), IsOkWith(R"(["a","b"])"));

    const auto set_scope = [&](const char* slug, bool is_universal) {
        MUST(call("set_skill_scope", {{"slug", slug}, {"isUniversal", is_universal}}));
        return get_universal_skill_slugs();
    };
    EXPECT_THAT(set_scope("a", false), ElementsAre("b"));
    put_skill("later");
    EXPECT_THAT(set_scope("missing", true), ElementsAre("b"));
    EXPECT_THAT(set_scope("b", true), ElementsAre("b"));
    EXPECT_THAT(set_scope("a", true), ElementsAre("a", "b"));
    set_scope("a", false);
    EXPECT_THAT(set_scope("b", false), IsEmpty());
}

TEST_F(Skills, AnAgentGetsItsOwnAndPerhapsTheUniversalOnes) {
    const auto a = put_skill("a");
    const auto a2 = put_skill("a-2");
    const auto b = put_skill("b");
    put_file(universal_skills_path(), R"(["a", "b", "gone"])");
    put_file(default_agents_dir() + "/all.md", "---\nid: all\nequipped-skills: [b, a-2]");
    put_file(custom_agents_dir() + "/own.md", "---\nid: own\nequipped-skills: [b, b]\ninclude-universal-skills: no");

    const std::pair<std::string, std::vector<std::string>> cases[]{
        {"all", {a2, a, b}}, {"own", {b, b}}, {"nobody", {}}};
    for (const auto& [id, paths] : cases)
        EXPECT_THAT(call("get_effective_skill_file_paths", {{"agentId", id}}), IsOkWith(json::to_text(paths)));
}

TEST_F(Skills, ATeamSyncReplacesThatTeamsFoldersOnly) {
    const std::string team(32, 'a');
    const auto prefix = "kvt-" + team + "-";
    const auto other_team = "kvt-" + std::string(32, 'b') + "-x";
    for (const auto& slug : {prefix + "old", other_team, std::string("own")})
        put_skill(slug);

    Json::Array skills;
    for (const auto* slug : {"", "x/../y", "sub\\x", "new"})
        skills.push_back(Json::Object{{"slug", slug}, {"body", "body"}});
    EXPECT_THAT(call("sync_team_skills_to_disk", {{"teamId", ""}, {"skills", skills}}), FailsWith("Invalid team id"));
    MUST(call("sync_team_skills_to_disk", {{"teamId", team}, {"skills", skills}}));
    EXPECT_THAT(get_all_skills(), ElementsAre(prefix + "new", other_team, "own"));
    EXPECT_EQ(file_content(skill_file_path(prefix + "new")), "body");
}

}  // namespace
}  // namespace kvaro::testing
