/*
 * Drives the app's window as a user would and checks what it shows, the files it leaves and what
 * the agent program, played by FakeClaude, receives. Files that the app should find at its start
 * are put in place before the Window is created. A restart in the middle of a test shows whether a
 * choice, a draft or a saved change outlives the window.
 */
#include <algorithm>
#include <filesystem>

#include "e2e/rig/window.h"
#include "e2e/vault_fixture.h"
#include "support/fake_claude.h"

namespace kvaro::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Does not check the outcome of Save, as one caller expects it to be refused.
void create_skill(Window& window, std::string_view name, std::string_view instructions) {
    window.click("New skill");
    window.fill("Name", name);
    window.fill("Instructions", instructions);
    window.click("Save");
}

TEST(AgentsView, TheChosenAgentItsSkillsAndTheMemoryReachTheSystemPrompt) {
    use_vault();
    const FakeClaude claude;
    put_file(home_path(".kvaro/memory/MEMORY.md"), "Lives in Tartu.");
    // This agent is not chosen in the test, so its text must stay out of the prompt.
    put_file(home_path(".claude/agents/custom/idle.md"), "---\nid: idle\nname: Idler\n---\nDo nothing.");
    Window window;
    window.click("Agents");
    create_skill(window, "haiku", "Count the syllables.");
    window.click("Share haiku");
    create_skill(window, "sonnet", "Write fourteen lines.");
    // Neither skill is shared now, so haiku can reach the prompt just by being equipped to Poet,
    // and sonnet, equipped to nobody, must stay out.
    window.expect_value("Share sonnet", false);
    window.expect_value("Share haiku", false);

    window.click("New agent");
    window.fill("Name", "Poet");
    window.fill("Instructions", "Answer in verse.");
    window.screenshot("agent-editor");
    window.click("haiku");
    window.resize(800, 600);
    window.screenshot("agent-editor-small");
    window.click("Save");
    window.click("Use Poet in chat");
    window.expect_text("Equipped by Poet");
    window.screenshot("agents-small");

    window.restart();
    window.expect_text("Poet", "Choose agents");
    window.fill("Message", "Hello");
    window.press("Enter");

    const auto arguments = claude.arguments();
    const auto flag = std::ranges::find(arguments, "--system-prompt");
    // The flag needs an argument after it. If it is absent, find gives the end and the difference
    // is 0, so the test stops before flag[1] is read.
    ASSERT_GE(arguments.end() - flag, 2);
    for (const auto* given : {"Lives in Tartu.", "Answer in verse.", "Count the syllables."})
        EXPECT_THAT(flag[1], HasSubstr(given));
    for (const auto* withheld : {"Do nothing.", "Write fourteen lines."})
        EXPECT_THAT(flag[1], Not(HasSubstr(withheld)));
    window.click("Choose agents");
    window.screenshot("agent-picker");
}

TEST(AgentsView, KeepsEditsUntilTheyAreSavedAndDeletesOnlyWhenConfirmed) {
    const auto agent = put_file(home_path(".claude/agents/custom/poet.md"), "---\nname: Poet\nmood: calm\n---\nRhyme.");
    const auto skill = put_file(home_path(".claude/skills/haiku/SKILL.md"), "Three lines.");
    Window window;
    window.click("Agents");

    create_skill(window, "haiku", "Hard-won words.");
    window.expect_text("Skill 'haiku' already exists.");
    window.screenshot("skill-not-saved");
    // The first Escape asks whether to discard; the second dismisses the question and not the
    // draft.
    window.press("Escape");
    window.expect_text("Discard your changes?");
    window.press("Escape");
    window.click("Notes");
    window.restart();
    window.click("Agents");
    window.expect_value("Name", "haiku");
    window.click("Cancel");
    window.expect_text("Discard your changes?");
    window.press("Escape");
    window.expect_text("Hard-won words.");
    window.click("Cancel");
    window.click("Discard");

    window.click("Actions for haiku");
    window.click("Edit");
    window.fill("Instructions", "Five, seven, five.");
    window.click("Save");
    window.click("Actions for haiku");
    window.click("Equip Poet");
    window.expect_text("Equipped by Poet");
    EXPECT_EQ(file_content(skill), "Five, seven, five.");

    window.click("Actions for Poet");
    window.click("Edit");
    window.fill("Name", "Bard");
    // The new name is still unsaved here, so Save after the restart works on a restored draft.
    window.restart();
    window.click("Agents");
    window.click("Save");
    window.expect_text("Equipped by Bard");
    window.restart();
    window.click("Agents");
    window.expect_text("Equipped by Bard");
    window.screenshot("agents");
    // The id, which the file lacked, matches its name, poet.md, and not the new name Bard. The
    // mood line and the text below it are kept.
    EXPECT_EQ(file_content(agent), "---\nid: poet\nequipped-skills: [haiku]\nname: Bard\nmood: calm\n---\nRhyme.");

    for (const auto& [name, path] : {std::pair{"haiku", skill}, std::pair{"Bard", agent}}) {
        window.click(std::string("Actions for ") + name);
        // The first Delete just opens the question, so the file must still be there; the second
        // confirms.
        window.click("Delete");
        window.expect_text("This cannot be undone.");
        EXPECT_TRUE(std::filesystem::exists(path));
        window.click("Delete");
        window.expect_no_text(name);
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

TEST(AgentsView, AnAgentFileWithAMarkAndCommentsIsListedEquippedAndUnequippedAsTheAgentProgramReadsIt) {
    use_vault();
    // The script below writes to a temporary file and then renames it, so a reader finds the
    // result whole or not at all.
    FakeClaude claude;
    // The agent program's own reading of the file, by a YAML reader.
    claude.run(R"sh(record_input; python3 - "$HOME/.claude/agents/custom/scribe.md" > "$turn/skills.tmp" <<'EOF'
import sys, yaml
lines = open(sys.argv[1], encoding="utf-8-sig", newline="").read().splitlines()
end = next(index for index in range(1, len(lines)) if lines[index].strip() == "---")
front = yaml.safe_load("\n".join(lines[1:end]))
print(front["name"], front["equipped-skills"] or [])
EOF
mv "$turn/skills.tmp" "$turn/skills")sh");
    put_file(home_path(".claude/skills/haiku/SKILL.md"), "Three lines.");
    // The list of skills is the one part that varies, so comparing whole files proves that the
    // mark, the CRLF line ends, the comments and the quotes were left alone. An empty argument
    // leaves the key without a value, which YAML reads as null.
    const auto file = [](std::string_view skills) {
        return fmt::format(
            "\xEF\xBB\xBF---\r\n# Takes notes\r\nid: scribe # keep it\r\nname: \"Scribe\"\r\n"
            "equipped-skills:{} # the list\r\n  # - sonnet\r\ninclude-universal-skills: false\r\n---\r\n"
            "Take notes.\r\n",
            skills);
    };
    const auto agent = put_file(home_path(".claude/agents/custom/scribe.md"), file(""));
    Window window;
    window.click("Agents");
    window.expect_text("Scribe");

    window.click("Actions for haiku");
    window.click("Equip Scribe");
    window.expect_text("Equipped by Scribe");
    EXPECT_EQ(file_content(agent), file(" [haiku]"));
    window.click("Use Scribe in chat");
    window.click("Notes");
    window.fill("Message", "Hello");
    window.press("Enter");
    EXPECT_EQ(claude.file("skills", 0), "Scribe ['haiku']\n");

    window.click("Agents");
    window.click("Actions for Scribe");
    window.click("Edit");
    window.expect_value("haiku", true);
    window.click("haiku");
    window.click("Save");
    // The file may be written after the click returns, so the test waits for a change and then
    // compares the content. The list ends up as [] and not without a value, as it began.
    window.expect_eventually("Taking the skill off", [&] { return file_content(agent) != file(" [haiku]"); });
    EXPECT_EQ(file_content(agent), file(" []"));
    window.expect_no_text("Equipped by Scribe");
    window.click("Notes");
    window.fill("Message", "Again");
    window.press("Enter");
    EXPECT_EQ(claude.file("skills", 1), "Scribe []\n");
}

TEST(AssistantSetup, OffersToInstallAMissingProgramAndNoticesWhenItIsThere) {
    use_vault();
    const auto opened = sandbox_path("terminal-opened");
    install_program("x-terminal-emulator", "touch '" + opened + "'");
    Window window;
    window.resize(800, 600);
    window.click("Settings");
    window.expect_text("Not installed");
    window.screenshot("setup-settings");
    window.click("Notes");
    window.expect_text("Set up the assistant");
    window.screenshot("setup");

    window.click("Install");
    window.expect_eventually("Opening the terminal", [&] { return std::filesystem::exists(opened); });
    window.expect_text("Follow the steps in the terminal.");
    // Until here the program is missing. It appears while the window is open, which has to notice
    // without a click or restart.
    const FakeClaude claude;

    window.expect_text("The assistant is ready.");
    window.expect_no_text("Set up the assistant");
}

}  // namespace
}  // namespace kvaro::testing
