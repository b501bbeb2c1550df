#include <chrono>

#include <sys/resource.h>

#include "app/deployment.h"
#include "json/json.h"
#include "support/driver.h"
#include "support/fake_server.h"
#include "support/matchers.h"
#include "support/sandbox.h"

namespace kvaro::testing {
namespace {

using namespace std::literals;
using ::testing::Contains;
using ::testing::Each;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

/// Runs a schedule named Backup whose script waits for the file "go" in the sandbox.
std::string start_backup(Driver& driver) {
    const Arguments schedule{
        {"name", "Backup"},
        {"description", ""},
        {"scriptContent", "#!/bin/sh\necho begun; until [ -e '" + sandbox_path("go") + "' ]; do sleep 0.01; done"},
        {"cronExpression", "0 9 * * *"},
        {"humanReadable", "At nine"}};
    const std::string id = MUST(json::parse(MUST(driver.call("create_schedule", schedule))))["id"].string_or("");
    MUST(driver.call("plugin:event|listen", {{"event", "schedule_run_output"}}));
    MUST(driver.call("run_schedule_now", {{"id", id}}));
    EXPECT_THAT(driver.next_event("schedule_run_output"), HasSubstr(R"("line":"begun")"));
    return id;
}

TEST(Quit, FromThePageEndsTheProgramAsTheEndOfItsInputDoes) {
    Driver driver;
    EXPECT_THAT(driver.call("quit_app"), IsOkWith("true"));
    EXPECT_TRUE(eventually([&] { return driver.has_ended(); }));
    EXPECT_EQ(driver.quit(), 0);
    EXPECT_THAT(driver.log_lines(), Contains("[Kvaro] Quitting"));
}

TEST(Quit, WhileAScriptRunsAsksThePageFirst) {
    Driver driver;
    const std::string id = start_backup(driver);
    MUST(driver.call("plugin:event|listen", {{"event", "shell:confirm-quit"}}));

    EXPECT_THAT(driver.call("quit_app"), IsOkWith("false"));
    EXPECT_EQ(driver.next_event("shell:confirm-quit"),
              fmt::format(R"({{"scripts":[{{"scheduleId":"{}","name":"Backup"}}]}})", id));
    EXPECT_THAT(driver.call("get_app_version"), IsOk()) << "It asked, and goes on";
    EXPECT_THAT(driver.call("quit_app", {{"stopScripts", true}}), IsOkWith("true"));
    EXPECT_EQ(driver.quit(), 0);

    Driver later;
    const auto runs = MUST(json::parse(MUST(later.call("get_schedule_runs", {{"scheduleId", id}, {"limit", 5}}))));
    ASSERT_THAT(runs.as_array(), ::testing::Pointee(::testing::SizeIs(1)));
    const Json& run = runs.as_array()->at(0);
    EXPECT_EQ(run["stderr"], "Stopped by Quit: Kvaro was quit while the script ran.");
    EXPECT_EQ(run["stdout"], "begun");
    EXPECT_EQ(run["status"], "failed");
}

TEST(Quit, AsksNothingOnceTheScriptHasEndedOrWithoutAPageToAsk) {
    Driver driver;
    start_backup(driver);
    EXPECT_THAT(driver.call("quit_app"), IsOkWith("true")) << "Nothing listens to shell:confirm-quit";
    EXPECT_EQ(driver.quit(), 0);

    Driver again;
    start_backup(again);
    MUST(again.call("plugin:event|listen", {{"event", "schedule_run_done"}}));
    MUST(again.call("plugin:event|listen", {{"event", "shell:confirm-quit"}}));
    put_file(sandbox_path("go"));
    again.next_event("schedule_run_done");
    EXPECT_THAT(again.call("quit_app"), IsOkWith("true"));
    EXPECT_EQ(again.quit(), 0);
}

TEST(Quit, IsQuickWhileThousandsOfWebCallsWaitAndNoDescriptorIsLeft) {
    FakeServer services;
    set_environment("KVARO_DEPLOYMENT",
                    put_file("deployment.json", json::to_text(Deployment{.google_api_base = services.silent_url()})));
    Driver driver;
    MUST(driver.call("get_app_version"));
    // A common limit, which the calls below use up.
    const rlimit common{1024, 1024};
    ASSERT_EQ(::prlimit(driver.process_id(), RLIMIT_NOFILE, &common, nullptr), 0);

    std::vector<Driver::RequestId> waiting;
    for (int call = 0; call < 3000; ++call)
        waiting.push_back(driver.send("google_calendar_list_calendars", {{"accessToken", "token"}}));
    std::vector<std::string> failures;
    ASSERT_TRUE(eventually([&] {
        std::erase_if(waiting, [&](Driver::RequestId request) {
            const auto reply = driver.take_reply(request);
            if (reply)
                failures.push_back(*reply ? "It was answered" : reply->error().text);
            return reply.has_value();
        });
        return waiting.size() == services.silent_connections();
    }));
    EXPECT_THAT(failures, Not(IsEmpty()));
    EXPECT_THAT(failures, Each(HasSubstr("Too many open files")));
    EXPECT_THAT(driver.call("get_app_version"), IsOk()) << "It still reads its commands";

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(driver.quit(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

}  // namespace
}  // namespace kvaro::testing
