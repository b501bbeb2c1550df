/*
 * Checks how the program quits: on request, while a schedule's script runs, and while many web
 * calls wait for a server that stays silent. The script tests start a backup that runs until a
 * file appears, then see whether quit_app asks the page or ends the program. The flood tests fill
 * the driver with listings until its limit of open exchanges is reached, then measure its threads,
 * its answers to other commands and the time it takes to quit.
 */
#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

#include <sys/resource.h>

#include "app/deployment.h"
#include "app/task_runtime.h"
#include "base/text.h"
#include "json/json.h"
#include "platform/http.h"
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
using ::testing::Not;

/// Runs a schedule named Backup whose script waits for the file "go" in the sandbox.
std::string start_backup(Driver& driver) {
    // The script prints a line at once and then looks for the file every hundredth of a second, so
    // the test decides when it ends.
    const Arguments schedule{
        {"name", "Backup"},
        {"description", ""},
        {"scriptContent", "#!/bin/sh\necho begun; until [ -e '" + sandbox_path("go") + "' ]; do sleep 0.01; done"},
        {"cronExpression", "0 9 * * *"},
        {"humanReadable", "At nine"}};
    const std::string id = MUST(json::parse(MUST(driver.call("create_schedule", schedule))))["id"].string_or("");
    // Listening comes before the run, or the first line could be missed. Waiting for "begun" means
    // that the script is surely running when this returns.
    MUST(driver.call("plugin:event|listen", {{"event", "schedule_run_output"}}));
    MUST(driver.call("run_schedule_now", {{"id", id}}));
    EXPECT_THAT(driver.next_event("schedule_run_output"), HasSubstr(R"("line":"begun")"));
    return id;
}

TEST(Quit, FromThePageEndsTheProgramAsTheEndOfItsInputDoes) {
    Driver driver;
    EXPECT_THAT(driver.call("quit_app"), IsOkWith("true"));
    // The program must end of its own accord here; the quit below then just collects its status.
    EXPECT_TRUE(eventually([&] { return driver.has_ended(); }));
    EXPECT_EQ(driver.quit(), 0);
    EXPECT_THAT(driver.log_lines(), Contains("[Kvaro] Quitting"));
}

TEST(Quit, WhileAScriptRunsAsksThePageFirst) {
    Driver driver;
    const std::string id = start_backup(driver);
    // With a listener for this event and a running script, quit_app answers false and sends the
    // event in place of quitting. Without the listener it would answer true, as the next test
    // shows.
    MUST(driver.call("plugin:event|listen", {{"event", "shell:confirm-quit"}}));

    EXPECT_THAT(driver.call("quit_app"), IsOkWith("false"));
    EXPECT_EQ(driver.next_event("shell:confirm-quit"),
              fmt::format(R"({{"scripts":[{{"scheduleId":"{}","name":"Backup"}}]}})", id));
    EXPECT_THAT(driver.call("get_app_version"), IsOk()) << "It asked, and goes on";
    // The page's consent: the script is stopped and the program ends without asking again.
    EXPECT_THAT(driver.call("quit_app", {{"stopScripts", true}}), IsOkWith("true"));
    EXPECT_EQ(driver.quit(), 0);

    // A second driver reads the run back, so the record must have outlived the program that was
    // quit, with the output up to that moment and the reason for the stop.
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
    // Lets the script end. The wait for its done event must come before quit_app, which would
    // otherwise still find it running and ask.
    put_file(sandbox_path("go"));
    again.next_event("schedule_run_done");
    EXPECT_THAT(again.call("quit_app"), IsOkWith("true"));
    EXPECT_EQ(again.quit(), 0);
}

// Reads the kernel's count from a line such as "Threads:", a tab and "12", which gives 12. A
// process that is gone, or a count that cannot be read, gives 0.
size_t threads_of(int process) {
    std::ifstream status(fmt::format("/proc/{}/status", process));
    for (std::string line; std::getline(status, line);) {
        if (const auto count = strip_prefix(line, "Threads:"))
            return parse_integer<size_t>(trim(*count)).value_or(0);
    }
    return 0;
}

/// Listings of Drive and Dropbox at a server that takes each connection and never answers, from a driver that may open
/// as many descriptors as is common: as many as a vault with many folders makes, or thousands.
class Flood : public ::testing::TestWithParam<int> {
protected:
    Flood() {
        // An answered call shows that the driver is up before its limit is changed from outside.
        MUST(driver_.call("get_app_version"));
        // Sets the soft and the hard limit alike, so the driver cannot raise its own again.
        const rlimit common{1024, 1024};
        EXPECT_EQ(::prlimit(driver_.process_id(), RLIMIT_NOFILE, &common, nullptr), 0);
        // Half the calls go to each service: 70 makes 35 of each, 3000 makes 1500 of each. They
        // are sent without waiting for replies, which would not come.
        for (int call = 0; call < GetParam() / 2; ++call) {
            waiting_.push_back(
                driver_.send("google_drive_list_files", {{"folderId", "root"}, {"accessToken", "token"}}));
            waiting_.push_back(driver_.send("dropbox_list_folder", {{"folderPath", ""}, {"accessToken", "token"}}));
        }
        // The tests start from a full house: as many connections as the program allows at once are
        // open, and the other calls are still waiting for their turn.
        EXPECT_TRUE(eventually([&] { return services_->silent_connections() == platform::most_exchanges; }));
    }

    // Returns a value just so that it can initialise a member, and thereby run between the
    // server's start and the driver's.
    static bool use_silent_services(const FakeServer& services) {
        const Deployment deployment{.google_api_base = services.silent_url(),
                                    .dropbox_api_base = services.silent_url()};
        set_environment("KVARO_DEPLOYMENT", put_file("deployment.json", json::to_text(deployment)));
        return true;
    }

    // The order of these members matters. The server must exist before its address is written to
    // the deployment, and the environment must be set before the driver starts. The optional lets
    // a test take the server away early.
    std::optional<FakeServer> services_{std::in_place};
    bool is_deployed_ = use_silent_services(*services_);
    Driver driver_;
    std::vector<Driver::RequestId> waiting_;
};

// The larger count is well above the 1024 descriptors that the driver may open, so one socket for
// each call could not work.
INSTANTIATE_TEST_SUITE_P(Listings, Flood, ::testing::Values(70, 3000));

TEST_P(Flood, HoldsAFewThreadsAndSocketsAndServesEveryCall) {
    size_t most_threads = 0;
    // Twenty looks, 10 ms apart, keep the highest count over about a fifth of a second, as a
    // single look could miss a peak.
    for (int look = 0; look < 20; ++look) {
        most_threads = std::max(most_threads, threads_of(driver_.process_id()));
        std::this_thread::sleep_for(10ms);
    }
    // Besides the web calls', the main thread, the synchronous commands' and a few of libraries.
    EXPECT_LE(most_threads, TaskRuntime::most_commands + 10);
    EXPECT_EQ(services_->silent_connections(), platform::most_exchanges);

    // Writing a file needs a descriptor and a free thread, so it shows that the waiting calls have
    // used up neither.
    for (int note = 0; note < 3; ++note) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_THAT(
            driver_.call("write_file", {{"path", sandbox_path(fmt::format("n{}.md", note))}, {"content", "Text"}}),
            IsOk());
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    }
    // Taking a reply does not wait: a call that is still pending gives nothing, which is what must
    // hold for the whole flood.
    EXPECT_TRUE(std::ranges::none_of(waiting_, [&](auto request) { return driver_.take_reply(request).has_value(); }));

    // Once the server has gone, every call fails at once, in turn.
    services_.reset();
    std::vector<std::string> failures;
    ASSERT_TRUE(eventually([&] {
        // Each round takes the replies that have come and drops their requests. A reply can be
        // taken once, so its text is kept here. The outer value says that a reply came, the inner
        // one whether the call succeeded.
        std::erase_if(waiting_, [&](Driver::RequestId request) {
            const auto reply = driver_.take_reply(request);
            if (reply)
                failures.push_back(*reply ? "It was answered" : reply->error().text);
            return reply.has_value();
        });
        return waiting_.empty();
    }));
    // This error would mean that queued calls had opened sockets past the limit instead of waiting
    // for their turn.
    EXPECT_THAT(failures, Each(Not(HasSubstr("Too many open files"))));
    EXPECT_THAT(failures, Each(Not(std::string("It was answered"))));
}

TEST_P(Flood, QuitIsQuickWhileTheCallsWait) {
    EXPECT_THAT(driver_.call("get_app_version"), IsOk()) << "It still reads its commands";
    const auto start = std::chrono::steady_clock::now();
    // The calls still wait for a server that never answers, so a quit that waited for them would
    // not end in time.
    EXPECT_EQ(driver_.quit(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

TEST_P(Flood, LeavesEveryOtherCommandAndQuitToAnswerAtOnce) {
    const Arguments status{{"repoPath", sandbox_path("")}};
    const Arguments picker{{"title", "Open"}, {"directory", false}, {"multiple", false}};
    // quit_app must stay last, because it ends the driver that the others need.
    const std::vector<std::pair<std::string, Arguments>> local{
        {"git_status", status}, {"list_schedules", {}}, {"plugin:dialog|open", picker}, {"quit_app", {}}};
    for (const auto& [command, arguments] : local) {
        const auto start = std::chrono::steady_clock::now();
        // For the other commands just the time counts, so an error that comes quickly will do;
        // quit_app must also answer true, as no script runs.
        const auto reply = driver_.call(command, arguments);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << command << " waited behind the web";
        if (command == "quit_app") {
            EXPECT_THAT(reply, IsOkWith("true"));
        }
    }
    EXPECT_TRUE(eventually([&] { return driver_.has_ended(); }));
    EXPECT_EQ(driver_.quit(), 0);
}

}  // namespace
}  // namespace kvaro::testing
