#include "chat/agent_file.h"

#include "support/matchers.h"

namespace kvaro::testing {
namespace {

using ::testing::ElementsAre;

TEST(AgentFile, MustBeginWithAFence) {
    for (const auto* text : {"", "\n---\n---", "\uFEFF---\n---", "----\n---", "id: a"})
        EXPECT_FALSE(parse_agent_frontmatter(text, "a.md")) << text;

    const auto bare = parse_agent_frontmatter("  --- ", "a.md").value();
    EXPECT_EQ(bare.avatar, "\U0001F916");
    EXPECT_TRUE(bare.include_universal_skills);
}

TEST(AgentFile, TakesValuesLiterallyAndTheBodyWhole) {
    const auto agent = parse_agent_frontmatter(
                           "---\r\n id : w \r\nname: first\r\nname: Writer: Draft\r\nName: no\r\nrole: r\r\n"
                           "avatar: \"X\"\r\ndescription: d\r\nequipped-skills: [a, , b ]\r\n"
                           "allowed-skill-types: x, y\r\n---\r\n\r\nOne\r\n\r\n---\r\nrole: body\r\n\r\n",
                           "w.md")
                           .value();
    EXPECT_THAT((std::vector{agent.id, agent.name, agent.role, agent.avatar, agent.description, agent.filename}),
                ElementsAre("w", "Writer: Draft", "r", "\"X\"", "d", "w.md"));
    EXPECT_THAT(agent.equipped_skills, ElementsAre("a", "b"));
    EXPECT_THAT(agent.allowed_skill_types, ElementsAre("x, y"));
    EXPECT_EQ(agent.instructions, "One\n\n---\nrole: body");

    const auto unclosed = parse_agent_frontmatter("---\nBe brief.\nid: late", "").value();
    EXPECT_EQ(unclosed.id, "late");
    EXPECT_EQ(unclosed.instructions, "");
}

TEST(AgentFile, OnlyThreeWordsMeanYes) {
    const std::pair<std::string, bool> cases[]{{"1", true}, {"Yes", true}, {"TRUE", true}, {"on", false}, {"", false}};
    for (const auto& [word, expected] : cases) {
        const auto agent = parse_agent_frontmatter("---\ninclude-universal-skills: " + word, "").value();
        EXPECT_EQ(agent.include_universal_skills, expected) << word;
    }
}

TEST(AgentFile, RewritesOnlyTheSkillsLineOfTheFrontMatter) {
    const std::pair<std::string_view, std::string_view> cases[]{
        {"---\n equipped-skills: [x]\n id: i \n---\nBody", "---\nequipped-skills: [a, b]\n id: i \n---\nBody"},
        {"---\r\n---\r\nequipped-skills: [x]\r\n", "---\nequipped-skills: [a, b]\n---\nequipped-skills: [x]\n"},
        {"---\nid: unclosed\n", "---\nid: unclosed\nequipped-skills: [a, b]\n"},
        // Every copy of a repeated key, however spaced, or the last would still win.
        {"---\nequipped-skills: [x]\nid: i\n\tequipped-skills\t:[y]\nequipped-skills : [z]\n---\nequipped-skills: "
         "[w]\n",
         "---\nequipped-skills: [a, b]\nid: i\n---\nequipped-skills: [w]\n"},
    };
    for (const auto& [before, after] : cases) {
        EXPECT_EQ(rewrite_equipped_skills(before, {"a", "b"}), after);
        EXPECT_THAT(parse_agent_frontmatter(after, "").value().equipped_skills, ElementsAre("a", "b"));
    }
}

TEST(AgentFile, AListOverSeveralLinesIsReadWholeAndWrittenBackAsOne) {
    struct Case {
        std::string_view text;
        std::vector<std::string> skills;
        std::string_view rewritten;
    };
    const Case cases[]{
        {"---\nequipped-skills:\n  - a\n  - b\nid: i\n---\n", {"a", "b"}, "---\nequipped-skills: [a, b]\nid: i\n---\n"},
        {"---\nequipped-skills:\r\n- a\r\n  -   b  \r\n  -\r\n---\n- c\n",
         {"a", "b"},
         "---\nequipped-skills: [a, b]\n---\n- c\n"},
        {"---\nequipped-skills: [a,\n  b]\nname: n\n---\n", {"a", "b"}, "---\nequipped-skills: [a, b]\nname: n\n---\n"},
        {"---\nequipped-skills: [a,\n  b,\n\n  c ]\n---\n", {"a", "b", "c"}, "---\nequipped-skills: [a, b, c]\n---\n"},
        // One left open takes in no key that follows.
        {"---\nequipped-skills: [a,\nname: n\n---\n", {"a"}, "---\nequipped-skills: [a]\nname: n\n---\n"},
        {"---\nequipped-skills: a, b\n---\n", {"a", "b"}, "---\nequipped-skills: [a, b]\n---\n"},
        {"---\nequipped-skills:\nname: n\n---\n", {}, "---\nequipped-skills: []\nname: n\n---\n"},
    };
    for (const auto& [text, skills, rewritten] : cases) {
        const auto agent = parse_agent_frontmatter(text, "").value();
        EXPECT_EQ(agent.equipped_skills, skills) << text;
        EXPECT_EQ(rewrite_equipped_skills(text, skills), rewritten) << text;
        EXPECT_EQ(parse_agent_frontmatter(rewritten, "").value().equipped_skills, skills) << text;
    }
    const auto other = parse_agent_frontmatter("---\nallowed-skill-types:\n  - x\n  - y\n---\n", "").value();
    EXPECT_THAT(other.allowed_skill_types, ElementsAre("x", "y"));
}

}  // namespace
}  // namespace kvaro::testing
