/*
 * Feeds fixed strings to the parsers of git's output, with no repository or git process involved.
 * A status record is two letters, a space and a path ended by a NUL, while branch and log lines
 * are split at tabs. Besides well-formed input, the cases cover missing fields, cut records and
 * bytes that are not UTF-8.
 */
#include "vault/git_parsers.h"

#include "base/text.h"
#include "support/matchers.h"

namespace kvaro::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::FieldsAre;
using ::testing::IsEmpty;
using ::testing::Matcher;

TEST(GitParsers, StatusGivesTheNameOnDisk) {
    using namespace std::string_literals;
    // The s suffix keeps the NULs inside the strings. A rename or copy has a second field, the old
    // name, which must be skipped and not read as a record.
    const struct {
        std::string record, status, path;
        bool conflicted = false;
    } cases[] = {
        {" M notes/a.md\0"s, "M", "notes/a.md"},
        {"AM x\0"s, "AM", "x"},
        {"?? \0"s, "??", ""},
        {"?? café1 \"\\\t\n.md\0"s, "??", "café1 \"\\\t\n.md"},
        {"?? \377.md\0"s, "??", "\uFFFD.md"},
        {"?? a -> b.md\0"s, "??", "a -> b.md"},
        {"R  new name.md\0old.md\0"s, "R", "new name.md"},
        {" C c -> d\0a -> b\0"s, "C", "c -> d"},
        {"UU my note.md\0"s, "UU", "my note.md", true},
        {"AA a\0"s, "AA", "a", true},
        {"DD a\0"s, "DD", "a", true},
        {"AU a\0"s, "AU", "a", true},
        {"UD a"s, "UD", "a", true},
    };
    std::string all;
    std::vector<Matcher<GitFileStatus>> listed;
    for (const auto& [record, status, path, conflicted] : cases) {
        SCOPED_TRACE(record);
        EXPECT_THAT(parse_git_status(record), ElementsAre(FieldsAre(path, status)));
        EXPECT_EQ(parse_conflicted_paths(record), conflicted ? std::vector{path} : std::vector<std::string>());
        // A record may lack its final NUL only at the very end, so one is added before another
        // record follows.
        if (!all.empty() && !all.ends_with('\0'))
            all += '\0';
        all += record;
        listed.push_back(FieldsAre(path, status));
    }
    EXPECT_THAT(parse_git_status(all), ElementsAreArray(listed));
    // No status of git's, and a name that would start inside a character.
    EXPECT_THAT(parse_git_status("\0UU\0UU\303\0?\303\251a\0"s), IsEmpty());
}

TEST(GitParsers, StatusCutAnywhereStillGivesText) {
    using namespace std::string_view_literals;
    const auto record = "R  a\"\303\251\0\303\251\\\303\251"sv;
    // Three bytes are the shortest record, with an empty path. A length of 6 cuts the first é in
    // half, and later cuts fall in the old name, which must not become a second entry.
    for (std::size_t length = 3; length <= record.size(); ++length) {
        const auto entries = parse_git_status(record.substr(0, length));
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
    // Only the first four tabs separate fields, so a later one belongs to the subject.
    EXPECT_THAT(parse_git_log("abc\ta\tAda\ttoday\tone\ttwo\n\ndef\td\tBo"),
                ElementsAre(FieldsAre("abc", "a", "Ada", "today", "one\ttwo"), FieldsAre("def", "d", "Bo", "", "")));
}

}  // namespace
}  // namespace kvaro::testing
