#include "meetings/bot_scripts.h"

#include <gtest/gtest.h>

#include "base/text.h"

namespace kvaro {
namespace {

TEST(BotScripts, ANameChangesNothingButItsOwnLiteral) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", R"("")"},
        {R"("); alert(1); (")", R"("\"); alert(1); (\"")"},
        {R"(ends in \)", R"("ends in \\")"},
        {"two\nlines", R"("two\nlines")"},
        {"{} {0} $& `${name}` */ 记录员", R"("{} {0} $& `${name}` */ 记录员")"},
    };
    for (const auto script : {meet_join_script, teams_join_script, build_meet_lifecycle_probe}) {
        const std::string plain = script("plain name");
        const auto around = split(plain, R"("plain name")");
        ASSERT_EQ(around.size(), 2u);
        for (const auto& [name, literal] : cases)
            EXPECT_TRUE(script(name) == join(around, literal)) << name;
    }
}

TEST(BotScripts, TheMeetProbeLooksForTheNameTrimmedAndInLowerCase) {
    EXPECT_TRUE(build_meet_lifecycle_probe("  Émile's BOT ").contains(R"(main("émile's bot"))"));
}

TEST(BotScripts, ALeaveTimerIsGivenTheEventsEndOrNull) {
    for (const auto script : {meet_leave_timer_script, teams_leave_timer_script}) {
        EXPECT_TRUE(script(1'800'000'000'123).contains(R"(main({"eventEndMs":1800000000123}))"));
        EXPECT_TRUE(script(std::nullopt).contains(R"(main({"eventEndMs":null}))"));
    }
}

}  // namespace
}  // namespace kvaro
