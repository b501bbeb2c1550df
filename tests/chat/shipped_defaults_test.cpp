#include "chat/shipped_defaults.h"

#include <filesystem>

#include "base/utils.h"
#include "support/driver.h"
#include "support/matchers.h"
#include "support/sandbox.h"
#include "support/test_app.h"
#include "support/zip_file.h"

namespace kvaro::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

std::string claude(const std::string& relative) {
    return home_path(".claude/" + relative);
}

std::vector<std::string> installed_files() {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home_path())) {
        if (!entry.is_directory())
            files.push_back(entry.path().lexically_relative(home_path(".claude")));
    }
    return files;
}

void ship(const std::string& archive, const std::vector<std::string>& names, const std::string& content) {
    std::vector<ZipItem> items;
    for (const std::string& name : names)
        items.push_back({name, content});
    put_file("resources/" + archive, make_zip(items));
}

/// Gives the log.
std::string install() {
    const TestApp kvaro({.resources_dir = "resources"});
    ::testing::internal::CaptureStderr();
    install_claude_defaults(kvaro.app);
    install_shipped_agents(kvaro.app);
    return ::testing::internal::GetCapturedStderr();
}

TEST(ShippedDefaults, OnlyEntriesThatBelongAreInstalled) {
    ship("claude-defaults.zip",
         {"folder/skills/b/SKILL.md", "folder/skills/b/more.md", "folder/skills/a/SKILL.md", "folder/rules/r.md",
          "folder/agents/g.md", "folder/top.txt", "outside.md", "folder/hooks/h.sh", "folder/skills/c/",
          "folder/skills/.DS_Store", "folder/skills/__MACOSX/x", "folder/skills/../../escaped", "folder/..\\x",
          "folder/C:x"},
         "text");
    ship("agents.zip", {"one.md", "two.MD", "sub/three.md", "..\\four.md", "__MACOSX.md"}, "text");
    install();

    EXPECT_THAT(installed_files(),
                UnorderedElementsAre("skills/a/SKILL.md", "skills/b/SKILL.md", "skills/b/more.md", "rules/r.md",
                                     "agents/g.md", "top.txt", "agents/default/one.md", "kvaro-skills.md",
                                     "kvaro-builtin-skills.json", ".kvaro-manifest.json"));
    EXPECT_TRUE(std::filesystem::is_directory(claude("agents/custom")));
    EXPECT_EQ(file_content(claude("kvaro-builtin-skills.json")), "[\n  \"a\",\n  \"b\"\n]");
    EXPECT_THAT(file_content(claude("kvaro-skills.md")),
                EndsWith(".\n\n@skills/a/SKILL.md\n@skills/b/SKILL.md\n@skills/b/more.md\n"));
    for (const std::string key : {"top.txt", "agents/default/one.md"})
        EXPECT_THAT(file_content(claude(".kvaro-manifest.json")), HasSubstr(key + "\": \"" + sha256_hex("text")));
}

TEST(ShippedDefaults, NewVersionsNeverReplaceTheUsersFiles) {
    const std::vector<std::string> agents = {"untouched.md", "edited.md", "deleted.md", "theirs.md"};
    const auto agent = [](const std::string& name) { return claude("agents/default/" + name); };
    put_file(agent("theirs.md"), "mine");
    ship("claude-defaults.zip", {"folder/skills/a/SKILL.md"}, "1");
    ship("agents.zip", agents, "1");
    install();

    put_file(agent("edited.md"), "mine");
    put_file(claude("kvaro-skills.md"), "mine");
    std::filesystem::remove(agent("deleted.md"));
    ship("claude-defaults.zip", {"folder/skills/a/SKILL.md"}, "2");
    ship("agents.zip", agents, "2");
    EXPECT_EQ(install(),
              "[Kvaro] updated: skills/a/SKILL.md\n"
              "[Kvaro] updated agent: untouched.md\n"
              "[Kvaro] skipped agent (user-modified): edited.md\n"
              "[Kvaro] installed agent: deleted.md\n");

    // Without the manifest, nothing is known to be ours.
    put_file(claude(".kvaro-manifest.json"), "{");
    ship("agents.zip", agents, "3");
    EXPECT_EQ(install(), "");

    std::vector<std::string> contents;
    for (const std::string& name : agents)
        contents.push_back(file_content(agent(name)));
    EXPECT_THAT(contents, ElementsAre("2", "mine", "2", "mine"));
    EXPECT_EQ(file_content(claude("kvaro-skills.md")), "mine");
}

TEST(ShippedDefaults, MissingOrDamagedArchiveIsOnlyLogged) {
    put_file("resources/agents.zip", "damaged");
    EXPECT_EQ(install(),
              "[Kvaro] defaults zip not found at resources/claude-defaults.zip\n"
              "[Kvaro] cannot parse agents.zip: Not a zip archive\n");
    EXPECT_THAT(installed_files(), IsEmpty());
}

TEST(ShippedDefaults, StartUpInstallsOurContentAndSignsNobodyIn) {
    install_program("claude", "exit 0");
    Driver driver;
    EXPECT_THAT(driver.call("check_claude_status"),
                IsOkWith(R"({"installed":true,"authenticated":false,"error":null})"));
    EXPECT_THAT(installed_files(),
                ::testing::IsSupersetOf({"agents/default/note-assistant.md", "agents/default/meeting-summariser.md",
                                         "skills/schedule-skill/SKILL.md"}));
    // Anything else, such as CLAUDE.md or a rule, would reach the user's own sessions. Kvaro's own folder may hold what
    // it keeps for itself, such as the lock of its schedules.
    EXPECT_THAT(installed_files(),
                ::testing::Each(::testing::ContainsRegex(
                    R"(^(skills/|agents/default/|\.?kvaro-|\.\./\.local/share/com\.orrinvale\.kvaro/))")));
}

}  // namespace
}  // namespace kvaro::testing
