#include "vault/git_parsers.h"

#include "base/text.h"
#include "support/matchers.h"

namespace kvaro::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::FieldsAre;
using ::testing::IsEmpty;

TEST(GitParsers, StatusGivesTheNameOnDisk) {
    const struct {
        std::string line, status, path;
        bool conflicted = false;
    } cases[] = {
        {" M notes/a.md", "M", "notes/a.md"},
        {"AM x", "AM", "x"},
        {"?? ", "??", ""},
        {R"(?? "caf\303\2511 \"\\\t\n.md")", "??", "café1 \"\\\t\n.md"},
        {R"(?? "\377.md")", "??", "\uFFFD.md"},
        {R"(?? "a -> b.md")", "??", "a -> b.md"},
        {"D  a -> b.md", "D", "a -> b.md"},
        {"R  old.md -> new name.md", "R", "new name.md"},
        {R"( C "a\" -> b" -> "c -> d")", "C", "c -> d"},
        {R"(UU "my note.md")", "UU", "my note.md", true},
        {"AA a", "AA", "a", true},
        {"DD a", "DD", "a", true},
        {"AU a", "AU", "a", true},
        {"UD a", "UD", "a", true},
    };
    for (const auto& [line, status, path, conflicted] : cases) {
        SCOPED_TRACE(line);
        EXPECT_THAT(parse_git_status(line + "\r\n"), ElementsAre(FieldsAre(path, status)));
        EXPECT_EQ(next_conflicted_path(line), conflicted ? std::optional(path) : std::nullopt);
    }
    EXPECT_THAT(parse_git_status("\nUU\nUUé\n"), IsEmpty());
}

TEST(GitParsers, StatusCutAnywhereStillGivesText) {
    const std::string_view line = R"(R  "a\"\303\251" -> "é\\\303\251")";
    for (std::size_t length = 3; length <= line.size(); ++length) {
        const auto entries = parse_git_status(line.substr(0, length));
        ASSERT_EQ(entries.size(), 1U);
        EXPECT_TRUE(is_valid_utf8(entries[0].path)) << length;
    }
}

TEST(GitParsers, OnlyAStarMarksTheCurrentBranch) {
    EXPECT_THAT(
        parse_git_branches("a\t \nmain\t*\r\n\nb\nc\t"),
        ElementsAre(FieldsAre("a", false), FieldsAre("main", true), FieldsAre("b", false), FieldsAre("c", false)));
}

TEST(GitParsers, LogKeepsTabsInTheSubjectAndLeavesMissingFieldsEmpty) {
    EXPECT_THAT(parse_git_log("abc\ta\tAda\ttoday\tone\ttwo\n\ndef\td\tBo"),
                ElementsAre(FieldsAre("abc", "a", "Ada", "today", "one\ttwo"), FieldsAre("def", "d", "Bo", "", "")));
}

}  // namespace
}  // namespace kvaro::testing
