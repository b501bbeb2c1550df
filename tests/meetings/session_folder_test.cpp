/*
 * Checks how a meeting's summary, or failing that its event id, becomes a folder name, and how the
 * session's folder is then made without reusing one that exists. When no such folder can be made,
 * the given folder itself is used, unless it holds a recording's files.
 */
#include "meetings/session_folder.h"

#include <climits>

#include "base/text.h"
#include "platform/files.h"
#include "support/matchers.h"
#include "support/sandbox.h"

namespace kvaro::testing {
namespace {

constexpr std::string_view timestamp = "20251214-093005";

std::string repeat(std::string_view text, std::size_t count) {
    return join(std::vector(count, text), "");
}

TEST(SessionFolder, LabelIsOneSafeName) {
    // Two limits apply, and neither splits a character: 80 characters, which cuts "é", and a limit
    // in bytes, which leaves "会" 66 times (198 bytes, where 67 would be 201). An event id is cut
    // to 30.
    const struct {
        std::string summary, event_id, label;
    } cases[] = {
        {"\tWeekly: sync / plan\n", "id", "Weekly_ sync _ plan"},
        {"../a\\b\n\u0085\"*<>?|c", "", ".._a_b________c"},
        {"Q3 review...", "", "Q3 review"},
        {repeat("é", 100), "", repeat("é", 80)},
        {repeat("会", 80), "", repeat("会", 66)},
        {"..", repeat("x", 40), repeat("x", 30)},
        {" ", ".", "Meeting"},
    };
    for (const auto& [summary, event_id, label] : cases)
        EXPECT_EQ(session_label(summary, event_id), label);
}

TEST(SessionFolder, IsNeverOneThatExists) {
    EXPECT_THAT(create_session_folder("all", "Sync", timestamp), IsOkWith("all/Sync-20251214-093005"));
    for (int number = 1; number < 70; ++number) {
        ASSERT_THAT(create_session_folder("all", "Sync", timestamp),
                    IsOkWith(fmt::format("all/Sync-20251214-093005-{}", number)));
    }
}

TEST(SessionFolder, FallsBackWithoutOverwriting) {
    // With its 16 bytes of timestamp this name comes to 266, over the 255 that Linux file systems
    // commonly allow.
    EXPECT_THAT(create_session_folder("all", repeat("x", 250), timestamp), IsOkWith("all/Meeting-20251214-093005"));

    // So long a path has room for a recording's file names, but not for a session folder's.
    const std::string cramped = "all" + repeat("/.", (PATH_MAX - 24) / 2);
    // Each "/." stays in "all", so the path names that folder in 4075 bytes.
    EXPECT_THAT(create_session_folder(cramped, "Weekly sync", timestamp), IsOkWith(cramped));
    for (const std::string earlier : {"all/system.wav", "all/mic.wav.part", "all/transcript.txt"}) {
        put_file(earlier);
        EXPECT_THAT(create_session_folder(cramped, "Weekly sync", timestamp),
                    FailsWith(::testing::StartsWith("not recording over")));
        MUST(platform::remove_file(earlier));
    }
}

}  // namespace
}  // namespace kvaro::testing
