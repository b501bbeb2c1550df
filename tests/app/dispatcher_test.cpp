#include "app/dispatcher.h"

#include <atomic>

#include "base/cancellation.h"
#include "support/matchers.h"
#include "support/sandbox.h"
#include "support/test_app.h"

namespace kvaro::testing {
namespace {

using namespace std::chrono_literals;
using Object = Json::Object;

struct Journal {
    std::vector<uint32_t> entries;
};

Result<std::string> greet(App& app, std::string_view name, std::optional<uint16_t> times) {
    if (name.empty())
        return fail("No name");
    app.emit("greeted", name);
    return fmt::format("{} x{}", name, times.value_or(1));
}

void note(Journal& journal, uint32_t entry) {
    journal.entries.push_back(entry);
}

Result<void> hang() {
    return sleep_for(1h);
}

TEST(Dispatcher, ReadsArgumentsAndEncodesReplies) {
    TestApp test;
    test.app.manage<Journal>();
    test.commands.sync("greet", greet, {"userName", "times"});
    test.commands.async("note", note, {"entry"});

    EXPECT_THAT(test.call("greet", {{"userName", "Ada"}, {"other", 1}}), IsOkWith(R"("Ada x1")"));
    EXPECT_EQ(test.events.next("greeted"), "Ada");
    EXPECT_THAT(test.call("note", {{"entry", 1}}), IsOkWith("null"));
    EXPECT_THAT(test.call("greet", {{"userName", ""}, {"times", nullptr}}), FailsWith("No name"));
    EXPECT_THAT(test.call("greet", {{"times", -1}}),
                FailsWith("invalid args `userName` for command `greet`: command greet missing required key userName"));
    EXPECT_THAT(test.call("greet", {{"userName", "Ada"}, {"times", 65536}}),
                FailsWith("invalid args `times` for command `greet`: invalid value: integer `65536`, expected u16"));
    EXPECT_THAT(test.call("nothing"), FailsWith("Command nothing not found"));
    EXPECT_THAT(test.events.take_all("greeted"), ::testing::IsEmpty());
}

TEST(Dispatcher, HungCommandsStarveNothingAndEndOnQuit) {
    std::atomic<int> interrupted = 0;
    {
        TestApp test;
        test.commands.async("hang", hang);
        test.commands.async("greet", greet, {"userName", "times"});
        for (int i = 0; i < 100; ++i)
            test.commands.dispatch("hang", Object{}, [&](const Reply& reply) { interrupted += reply ? 0 : 1; });
        EXPECT_THAT(test.call("greet", {{"userName", "Ada"}}), IsOk());
        EXPECT_EQ(interrupted, 0);
    }
    EXPECT_EQ(interrupted, 100);
}

TEST(Dispatcher, SynchronousCommandsKeepTheirOrderEvenThroughQuit) {
    TestApp test;
    const Journal& journal = test.app.manage<Journal>();
    test.commands.sync("hang", hang);
    test.commands.sync("note", note, {"entry"});

    std::vector<uint32_t> sent;
    test.commands.dispatch("hang", Object{}, [](const Reply&) {});
    for (uint32_t entry = 0; entry < 500; ++entry)
        test.commands.dispatch("note", Object{{"entry", sent.emplace_back(entry)}}, [](const Reply&) {});
    test.app.tasks().stop();
    EXPECT_EQ(journal.entries, sent);
}

TEST(Deployment, AFileOverridesSomeKeys) {
    set_environment("KVARO_DEPLOYMENT", put_file("deployment.json", R"({"teams_hosts":["teams.test"]})"));
    const Deployment deployment = MUST(load_deployment());
    EXPECT_THAT(deployment.teams_hosts, ::testing::ElementsAre("teams.test"));
    EXPECT_EQ(deployment.meet_host, "meet.google.com");
    EXPECT_THAT(deployment.resources_dir, ::testing::EndsWith("/resources"));

    put_file("deployment.json", "{");
    EXPECT_THAT(load_deployment(), FailsWith(::testing::EndsWith("EOF while parsing an object at line 1 column 1")));
}

}  // namespace
}  // namespace kvaro::testing
