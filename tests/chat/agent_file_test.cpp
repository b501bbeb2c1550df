/*
 * Checks how an agent file's front matter is read into a record by parse_agent_frontmatter and how
 * rewrite_equipped_skills changes its list of skills. Most rewriting tests parse the result again,
 * so reader and writer must agree with each other. skills_by_yaml adds yaml-cpp as a second
 * reader, to show that both also agree with YAML. Text that YAML refuses still has to be read,
 * line by line, and several cases pin down what comes of it.
 */
#include "chat/agent_file.h"

#include <yaml-cpp/yaml.h>

#include "base/text.h"
#include "json/json.h"
#include "support/matchers.h"

namespace kvaro::testing {
namespace {

using ::testing::ElementsAre;

TEST(AgentFile, MustBeginWithAFence) {
    // The fence must be the very first line and exactly three dashes. One byte order mark before
    // it is accepted further down, but two are not.
    for (const auto* text : {"", "\n---\n---", "\uFEFF\uFEFF---\n---", "----\n---", "id: a"})
        EXPECT_FALSE(parse_agent_frontmatter(text, "a.md")) << text;

    // Spaces around the fence do not matter, and neither a closing fence nor a key is needed.
    // Fields without a key take their defaults.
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
    // The last "name" wins and is split at its first colon only, so "Writer: Draft" stays whole.
    // Keys are case-sensitive, so "Name" is passed over. The quotes around the avatar stay in its
    // value here.
    EXPECT_THAT((std::vector{agent.id, agent.name, agent.role, agent.avatar, agent.description, agent.filename}),
                ElementsAre("w", "Writer: Draft", "r", "\"X\"", "d", "w.md"));
    EXPECT_THAT(agent.equipped_skills, ElementsAre("a", "b"));
    // Without brackets this list is a single element, unlike equipped-skills, where "a, b" gives
    // two.
    EXPECT_THAT(agent.allowed_skill_types, ElementsAre("x, y"));
    // Blank lines around the body go and CRLF becomes LF. A fence within the body is plain text,
    // so the role below it does not replace "r".
    EXPECT_EQ(agent.instructions, "One\n\n---\nrole: body");

    // Without a closing fence everything counts as front matter: the line without a colon is
    // skipped, the id after it is still read, and nothing is left for the instructions.
    const auto unclosed = parse_agent_frontmatter("---\nBe brief.\nid: late", "").value();
    EXPECT_EQ(unclosed.id, "late");
    EXPECT_EQ(unclosed.instructions, "");
}

TEST(AgentFile, OnlyThreeWordsMeanYes) {
    // An empty value means no, although a file without the key at all means yes.
    const std::pair<std::string, bool> cases[]{{"1", true}, {"Yes", true}, {"TRUE", true}, {"on", false}, {"", false}};
    for (const auto& [word, expected] : cases) {
        const auto agent = parse_agent_frontmatter("---\ninclude-universal-skills: " + word, "").value();
        EXPECT_EQ(agent.include_universal_skills, expected) << word;
    }
}

TEST(AgentFile, RewritesOnlyTheSkillsLineOfTheFrontMatter) {
    // An existing line keeps its indentation and its place. A missing one is added right after the
    // fence, with the line ending and indentation of the file. A line below the closing fence is
    // body text and stays, even if it looks like the key.
    const std::pair<std::string_view, std::string_view> cases[]{
        {"---\n equipped-skills: [x]\n id: i \n---\nBody", "---\n equipped-skills: [a, b]\n id: i \n---\nBody"},
        {"---\r\n---\r\nequipped-skills: [x]\r\n", "---\r\nequipped-skills: [a, b]\r\n---\r\nequipped-skills: [x]\r\n"},
        {"---\nid: unclosed\n", "---\nequipped-skills: [a, b]\nid: unclosed\n"},
        // Not last, where a line without a colon would take it in.
        {"---\n  id: i\n  stray\n---\n", "---\n  equipped-skills: [a, b]\n  id: i\n  stray\n---\n"},
        // Every copy of a repeated key, however spaced, or the last would still win.
        {"---\nequipped-skills: [x]\nid: i\n\tequipped-skills\t:[y]\nequipped-skills : [z]\n---\nequipped-skills: "
         "[w]\n",
         "---\nequipped-skills: [a, b]\nid: i\n---\nequipped-skills: [w]\n"},
    };
    for (const auto& [before, after] : cases) {
        EXPECT_EQ(rewrite_equipped_skills(before, {"a", "b"}), after);
        // Reading the expected text back shows that the new list is the one that takes effect.
        EXPECT_THAT(parse_agent_frontmatter(after, "").value().equipped_skills, ElementsAre("a", "b"));
    }
}

TEST(AgentFile, AListOverSeveralLinesIsReadWholeAndWrittenBackAsOne) {
    struct Case {
        std::string_view text;
        std::vector<std::string> skills;
        std::string_view rewritten;
    };
    // The block form, with or without indentation, and a bracketed list over several lines both
    // shrink to one line. Empty items are dropped, and "- c" below the fence belongs to the body,
    // not to the list.
    const Case cases[]{
        {"---\nequipped-skills:\n  - a\n  - b\nid: i\n---\n", {"a", "b"}, "---\nequipped-skills: [a, b]\nid: i\n---\n"},
        {"---\nequipped-skills:\r\n- a\r\n-   b  \r\n-\r\n---\n- c\n",
         {"a", "b"},
         "---\nequipped-skills: [a, b]\r\n---\n- c\n"},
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
        // Writing back the skills just read changes the form of the list but not its content, as
        // the next check confirms.
        EXPECT_EQ(rewrite_equipped_skills(text, skills), rewritten) << text;
        EXPECT_EQ(parse_agent_frontmatter(rewritten, "").value().equipped_skills, skills) << text;
    }
    const auto other = parse_agent_frontmatter("---\nallowed-skill-types:\n  - x\n  - y\n---\n", "").value();
    EXPECT_THAT(other.allowed_skill_types, ElementsAre("x", "y"));
}

/// What a YAML reader takes as the skills, or nothing if it refuses the front matter.
std::optional<std::vector<std::string>> skills_by_yaml(std::string_view text) {
    text = strip_prefix(text, "\xEF\xBB\xBF").value_or(text);
    const auto all = lines(text);
    // The search starts after the opening fence, so the text must have at least one line. If no
    // closing fence is found, the rest of the text is taken as YAML.
    const auto end = std::find_if(all.begin() + 1, all.end(), [](auto line) { return trim(line) == "---"; });
    try {
        const auto node = YAML::Load(join(std::vector(all.begin() + 1, end), "\n"))["equipped-skills"];
        // A missing key and an empty value both count as no skills. A value that is not a list
        // makes as() throw, which gives nothing instead, so a test can tell the two apart.
        return !node || node.IsNull() ? std::vector<std::string>{} : node.as<std::vector<std::string>>();
    } catch (const YAML::Exception&) {
        return std::nullopt;
    }
}

TEST(AgentFile, ReadsAndRewritesTheSkillsAsAYamlReaderTakesThemAndKeepsEveryOtherLine) {
    struct Case {
        std::string_view what;
        std::string front;
        std::vector<std::string> skills;
        /// The front matter once "zz" is equipped.
        std::string equipped;
    };
    // A comment on the key's line, or after the first item of a bracketed list, is kept behind the
    // new list. Comments between block items go with their lines. A new key line comes first,
    // except after a tag or a directive, which has to stay ahead of it.
    const std::vector<Case> cases{
        {"quoted items", "equipped-skills: [\"a\", 'b']\n", {"a", "b"}, "equipped-skills: [a, b, zz]\n"},
        {"quoted block items",
         "equipped-skills:\n  - \"a\"\n  - 'b'\nname: n\n",
         {"a", "b"},
         "equipped-skills: [a, b, zz]\nname: n\n"},
        {"a comment after the list",
         "equipped-skills: [a, b] # two skills\nname: n\n",
         {"a", "b"},
         "equipped-skills: [a, b, zz] # two skills\nname: n\n"},
        {"comments after and between items",
         "equipped-skills:\n  - a # first\n  # the list\n  - b\nname: n\n",
         {"a", "b"},
         "equipped-skills: [a, b, zz]\nname: n\n"},
        {"a comment after the key",
         "equipped-skills: # the list\n  - a\n  - b\n",
         {"a", "b"},
         "equipped-skills: [a, b, zz] # the list\n"},
        {"a list on the next line",
         "equipped-skills:\n  [a, b]\nname: n\n",
         {"a", "b"},
         "equipped-skills: [a, b, zz]\nname: n\n"},
        {"a list over lines with a comment",
         "equipped-skills: [a, # first\n  b]\nname: n\n",
         {"a", "b"},
         "equipped-skills: [a, b, zz] # first\nname: n\n"},
        {"a blank line in a list",
         "equipped-skills:\n  - a\n\n  - b\nname: n\n",
         {"a", "b"},
         "equipped-skills: [a, b, zz]\nname: n\n"},
        {"what follows the list",
         "equipped-skills:\n  - a\n\n# next\ninclude-universal-skills: true\n",
         {"a"},
         "equipped-skills: [a, zz]\n\n# next\ninclude-universal-skills: true\n"},
        {"CRLF and comments",
         "# agent\r\nid: w # the id\r\nequipped-skills: [a] # one\r\n",
         {"a"},
         "# agent\r\nid: w # the id\r\nequipped-skills: [a, zz] # one\r\n"},
        {"no list yet", "# agent\r\nid: w\r\nstray\r\n", {}, "equipped-skills: [zz]\r\n# agent\r\nid: w\r\nstray\r\n"},
        {"a tag for the whole", "!!map\nname: n\n", {}, "!!map\nequipped-skills: [zz]\nname: n\n"},
        {"a directive first",
         "# agent\n%x: [x, y]\nname: n\n",
         {},
         "# agent\n%x: [x, y]\nequipped-skills: [zz]\nname: n\n"},
    };
    for (const auto& [what, front, skills, equipped] : cases) {
        for (const std::string_view mark : {"", "\xEF\xBB\xBF"}) {
            // The fences and body take the line ending used in the front matter, so each case is
            // uniform, and a rewritten line with the wrong ending shows up in the comparison.
            const auto ending = front.contains("\r\n") ? "\r\n" : "\n";
            const auto text = fmt::format("{}---{}{}---{}Body{}", mark, ending, front, ending, ending);
            const auto agent = parse_agent_frontmatter(text, "a.md");
            ASSERT_TRUE(agent) << what;
            EXPECT_EQ(agent->equipped_skills, skills) << what;
            // Both readers must agree before the rewrite too, or the check after it would prove
            // little.
            EXPECT_EQ(skills_by_yaml(text), skills) << what;

            auto more = skills;
            more.push_back("zz");
            const auto after = rewrite_equipped_skills(text, more);
            EXPECT_EQ(after, fmt::format("{}---{}{}---{}Body{}", mark, ending, equipped, ending, ending)) << what;
            EXPECT_EQ(skills_by_yaml(after), more) << what;
            // The whole record is compared as JSON with a copy in which only the skills differ, so
            // a change to another field would be noticed.
            EXPECT_EQ(json::to_text(parse_agent_frontmatter(after, "a.md").value()), json::to_text([&] {
                          auto expected = *agent;
                          expected.equipped_skills = more;
                          return expected;
                      }()))
                << what;

            // Taking one off changes that line alone.
            const auto fewer = std::vector(more.begin() + 1, more.end());
            const auto unequipped = rewrite_equipped_skills(after, fewer);
            EXPECT_EQ(skills_by_yaml(unequipped), fewer) << what;
            const auto key_line = fmt::format("[{}]", join(more, ", "));
            // With "a" and "b" equipped, the text "[a, b, zz]" must turn into "[b, zz]" and the
            // rest stay byte for byte. With none equipped before, "[zz]" becomes "[]".
            EXPECT_EQ(unequipped, replace_all(after, key_line, fmt::format("[{}]", join(fewer, ", ")))) << what;
        }
    }
}

TEST(AgentFile, QuotesAndCommentsAreTakenAsYamlTakesThem) {
    // A quote within a word opens no quoted text and one escaped in quotes ends none, neither before a comment nor
    // before a list's comma, and a comment after the key or between the items hides none of them: as YAML reads it,
    // and by the line reader where YAML refuses the rest.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
        {"---\nequipped-skills: [a\"b, \"c\\\" # d\", 'e'' # f'] # g\n---\nBody\n", {"a\"b", "c\" # d", "e' # f"}},
        {"---\r\nid: w\r\nequipped-skills:--x\" # first\r\n\r\n  # more\r\n  - 'b'\rd\nBody\r\n", {"--x\""}},
        {"---\nequipped-skills: # the list\n  - \"a\" # first\n\n  # more\n  - 'b'\nd:\n  - e:\n---\n", {"a", "b"}},
        {"---\nequipped-skills: ['a'', b', c]\nbad: [\n---\n", {"a', b", "c"}},
    };
    // In the first case the quote in a\"b is an ordinary character, the escaped quote keeps "# d"
    // inside its item, and the doubled one in 'e'' # f' stands for a single quote. That leaves
    // three items, and only "# g" is a comment. In the last case the comma after a'' is still
    // inside quotes, so there are two items.
    for (const auto& [text, skills] : cases) {
        const auto agent = parse_agent_frontmatter(text, "a.md");
        ASSERT_TRUE(agent) << text;
        EXPECT_EQ(agent->equipped_skills, skills) << text;
        // Once with the skills unchanged, which tests that quotes and "#" in them are written so
        // that they read back, and once with a plain new one, which must replace the old list
        // entirely.
        for (auto equipped : {skills, std::vector<std::string>{"zz"}}) {
            const auto reread = parse_agent_frontmatter(rewrite_equipped_skills(text, equipped), "a.md");
            ASSERT_TRUE(reread) << text;
            EXPECT_EQ(reread->equipped_skills, equipped) << text;
        }
    }
    // Only the first and third cases are compared with yaml-cpp. The last, for one, leaves a
    // bracket open, which YAML refuses.
    EXPECT_EQ(skills_by_yaml(cases[0].first), cases[0].second);
    EXPECT_EQ(skills_by_yaml(cases[2].first), cases[2].second);
}

TEST(AgentFile, WritesSkillsThatAYamlReaderTakesAsTheyAre) {
    const std::vector<std::string> skills{"true", "2fa", "a#b", "x: y", "\"q\"", "plain-one", "é"};
    const auto text = rewrite_equipped_skills("---\n---\n", skills);
    // Five of the seven are written in quotes. Bare, "true" could be read as a boolean, and "x: y"
    // as a key with a value. Quotes within a skill are escaped, while a hyphen or a letter beyond
    // ASCII needs no quoting.
    EXPECT_EQ(text, "---\nequipped-skills: [\"true\", \"2fa\", \"a#b\", \"x: y\", \"\\\"q\\\"\", plain-one, é]\n---\n");
    EXPECT_EQ(skills_by_yaml(text), skills);
    EXPECT_EQ(parse_agent_frontmatter(text, "").value().equipped_skills, skills);
}

TEST(AgentFile, WhatYamlRefusesIsReadAsBeforeAndAListForTextAsItsLines) {
    // An empty item, a bare list and a space before a colon read as the line reader has always read them.
    const auto agent =
        parse_agent_frontmatter("---\nequipped-skills: [a, , b]\nallowed-skill-types : x\nname: A: B\n---\n", "")
            .value();
    EXPECT_THAT(agent.equipped_skills, ElementsAre("a", "b"));
    EXPECT_THAT(agent.allowed_skill_types, ElementsAre("x"));
    // The second colon is part of the value, as it is when the whole front matter is read line by
    // line.
    EXPECT_EQ(agent.name, "A: B");
    // The first is plain text to YAML but is still split at its comma. In the second the empty
    // item is dropped and the quotes come off, so both give the same two skills.
    for (const auto* list : {"a, b", "[\"a\", , 'b']"}) {
        EXPECT_THAT(
            parse_agent_frontmatter(fmt::format("---\nequipped-skills: {}\n---\n", list), "").value().equipped_skills,
            ElementsAre("a", "b"))
            << list;
    }
    // A list where text belongs is read as its lines.
    EXPECT_EQ(parse_agent_frontmatter("---\ndescription:\n  - first point\n  - second\n---\n", "").value().description,
              "first point\nsecond");
}

}  // namespace
}  // namespace kvaro::testing
