/*
 * Runs small commands through a dispatcher in a test app and checks their replies, their order and
 * what becomes of them on a drop or on quit. The commands that hang or wait at a gate fill a lane
 * on purpose, so that the tests can tell running calls from waiting ones. Counters that replies
 * write to are declared before the app, whose end still brings replies. The last test is apart
 * from this and loads deployment settings from a file.
 */
#include "app/dispatcher.h"

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include "base/cancellation.h"
#include "support/matchers.h"
#include "support/sandbox.h"
#include "support/test_app.h"

namespace kvaro::testing {
namespace {

using namespace std::chrono_literals;
using Object = Json::Object;

// Has no lock, so notes must not overlap: the tests send them through the synchronous lane, or
// wait for the reply before they look.
struct Journal {
    std::vector<uint32_t> entries;
};

// The dispatcher supplies `app` itself, so the names given at registration cover only the
// parameters after it. An empty name fails before the event is emitted.
Result<std::string> greet(App& app, std::string_view name, std::optional<uint16_t> times) {
    if (name.empty())
        return fail("No name");
    app.emit("greeted", name);
    return fmt::format("{} x{}", name, times.value_or(1));
}

void note(Journal& journal, uint32_t entry) {
    journal.entries.push_back(entry);
}

// An hour outlasts the tests, so this ends by cancellation: sleep_for then fails, and that failure
// is the reply.
Result<void> hang() {
    return sleep_for(1h);
}

TEST(Dispatcher, ReadsArgumentsAndEncodesReplies) {
    TestApp test;
    test.app.manage<Journal>();
    test.commands.sync("greet", greet, {"userName", "times"});
    test.commands.async("note", note, {"entry"});

    // The unknown key "other" is ignored, and the absent "times" becomes 1.
    EXPECT_THAT(test.call("greet", {{"userName", "Ada"}, {"other", 1}}), IsOkWith(R"("Ada x1")"));
    EXPECT_EQ(test.events.next("greeted"), "Ada");
    EXPECT_THAT(test.call("note", {{"entry", 1}}), IsOkWith("null"));
    // A null counts as an absent optional, so this call gets as far as greet, whose own failure is
    // the reply.
    EXPECT_THAT(test.call("greet", {{"userName", ""}, {"times", nullptr}}), FailsWith("No name"));
    // Both arguments are wrong here, and the one registered first is reported.
    EXPECT_THAT(test.call("greet", {{"times", -1}}),
                FailsWith("invalid args `userName` for command `greet`: command greet missing required key userName"));
    // One past 65535, the largest uint16_t.
    EXPECT_THAT(test.call("greet", {{"userName", "Ada"}, {"times", 65536}}),
                FailsWith("invalid args `times` for command `greet`: invalid value: integer `65536`, expected u16"));
    EXPECT_THAT(test.call("nothing"), FailsWith("Command nothing not found"));
    // The one successful greeting was taken above, so this shows that the failed calls emitted
    // nothing.
    EXPECT_THAT(test.events.take_all("greeted"), ::testing::IsEmpty());
}

Result<std::string> answer() {
    return "here";
}

/// The same command in every mode.
void add_in_every_mode(Dispatcher& commands, std::string_view prefix, auto function) {
    commands.sync(fmt::format("{}_sync", prefix), function);
    commands.async(fmt::format("{}_async", prefix), function);
    commands.web(fmt::format("{}_web", prefix), function);
    commands.unqueued(fmt::format("{}_unqueued", prefix), function);
}

// A silent server holds up the web calls behind it, and a dialog left open the local commands, but neither the other.
TEST(Dispatcher, HungCommandsHoldUpOnlyTheirOwnLaneAndEndOnQuit) {
    for (const std::string_view hung : {"async", "web"}) {
        SCOPED_TRACE(hung);
        std::atomic<size_t> interrupted = 0;
        std::future<Reply> behind;
        {
            TestApp test;
            add_in_every_mode(test.commands, "hang", hang);
            add_in_every_mode(test.commands, "answer", answer);
            // Far past the bound, as a vault with many folders lists them.
            for (size_t call = 0; call < 3 * TaskRuntime::most_commands; ++call)
                test.commands.dispatch(fmt::format("hang_{}", hung), Object{},
                                       [&](const Reply& reply) { interrupted += reply ? 0 : 1; });
            // Joins the lane behind three times as many calls as may run at once, so it has to
            // stay unanswered while the other modes reply.
            behind = test.send(fmt::format("answer_{}", hung));
            for (const std::string_view mode : {"sync", "async", "web", "unqueued"}) {
                if (mode != hung) {
                    EXPECT_THAT(test.call(fmt::format("answer_{}", mode)), IsOkWith(R"("here")")) << mode;
                }
            }
            EXPECT_EQ(behind.wait_for(100ms), std::future_status::timeout) << "It skipped the line";
            // The calls past the bound wait; they are not turned away with an error.
            EXPECT_EQ(interrupted, 0U);
        }
        // Three times this number were sent. The waiting two thirds get no reply at all, or the
        // count would be higher.
        EXPECT_EQ(interrupted, TaskRuntime::most_commands) << "Quit ends those that run and drops those that wait";
    }
}

TEST(Dispatcher, AnUnqueuedCommandComesThroughEveryQueue) {
    std::atomic<size_t> interrupted = 0;
    TestApp test;
    add_in_every_mode(test.commands, "hang", hang);
    test.commands.unqueued("answer", answer);
    for (const std::string_view mode : {"sync", "async", "web"}) {
        // Twice the bound, so that calls are left waiting in each lane and not merely running.
        for (size_t call = 0; call < 2 * TaskRuntime::most_commands; ++call)
            test.commands.dispatch(fmt::format("hang_{}", mode), Object{},
                                   [&](const Reply& reply) { interrupted += reply ? 0 : 1; });
    }
    EXPECT_THAT(test.call("answer"), IsOkWith(R"("here")"));
    EXPECT_EQ(interrupted, 0U);
}

/// Holds the commands that wait at it, up to those it has let through.
struct Gate {
    std::atomic<uint32_t> opened = 0;
    // Guards `passed`, which commands on several threads may append to. `opened` is atomic and is
    // polled without it.
    std::mutex mutex;
    std::vector<uint32_t> passed;
};

Result<void> wait_at(Gate& gate, uint32_t place) {
    // Place n goes on once `opened` is above n: with 1, place 0 is let through and place 1 still
    // waits. Cancellation makes the sleep fail, which ends the loop.
    while (gate.opened <= place)
        TRY(sleep_for(1ms));
    return {};
}

void pass(Gate& gate, uint32_t entry) {
    const std::scoped_lock lock(gate.mutex);
    gate.passed.push_back(entry);
}

// So that a flood of calls from the page cannot use up the process's threads.
TEST(Dispatcher, PastTheBoundCommandsWaitTheirTurnInOrderAndQuitDropsThem) {
    std::atomic<int> interrupted = 0;
    std::atomic<int> answered = 0;
    std::vector<uint32_t> sent;
    {
        TestApp test;
        auto& gate = test.app.manage<Gate>();
        test.commands.async("wait_at", wait_at, {"place"});
        test.commands.async("pass", pass, {"entry"});
        // Takes up every thread of the lane. Each call has a place of its own, so that the gate
        // can free exactly one.
        for (uint32_t place = 0; place < TaskRuntime::most_commands; ++place)
            test.commands.dispatch("wait_at", Object{{"place", place}},
                                   [&](const Reply& reply) { interrupted += reply ? 0 : 1; });
        // emplace_back gives back the new element, so `sent` records the same number that goes
        // out.
        for (uint32_t entry = 0; entry < 200; ++entry)
            test.commands.dispatch("pass", Object{{"entry", sent.emplace_back(entry)}},
                                   [&](const Reply&) { ++answered; });
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(answered, 0) << "They wait for a thread";

        gate.opened = 1;  // One thread, which takes the waiting commands one after another.
        EXPECT_TRUE(eventually([&] { return answered == 200; }));
        // Holds because a single thread was freed; two could append out of turn. With 200 replies
        // in, no command is still writing, so the list is read without the lock.
        EXPECT_EQ(gate.passed, sent);

        // Place 1000 stays shut. The freed thread takes one of these five, which fills the lane
        // again; the other four wait, and so does the pass after them.
        for (int more = 0; more < 5; ++more)
            test.commands.dispatch("wait_at", Object{{"place", 1000}},
                                   [&](const Reply& reply) { interrupted += reply ? 0 : 1; });
        test.commands.dispatch("pass", Object{{"entry", 0}}, [&](const Reply&) { ++answered; });
    }
    // Place 0 was let through and does not count, which leaves one less than the bound, and the
    // one of the five that got a thread makes up the number.
    EXPECT_EQ(interrupted, TaskRuntime::most_commands) << "Quit ends the running ones";
    EXPECT_EQ(answered, 200) << "and does not wait for the others";
}

// As a listing that the page no longer shows, which would go on reading records that no one reads.
TEST(Dispatcher, ADroppedCallEndsAtOnceOrNeverStartsAndIsAnsweredAllTheSame) {
    TestApp test;
    auto& gate = test.app.manage<Gate>();
    test.commands.async("hang", hang);
    test.commands.async("pass", pass, {"entry"});
    // The promise is shared with the callback, as the reply may come long after this returns.
    // `call` is the name by which drop finds the call.
    const auto send = [&](std::string_view command, Object arguments, std::string call) {
        auto promise = std::make_shared<std::promise<Reply>>();
        test.commands.dispatch(
            command, std::move(arguments), [promise](Reply reply) { promise->set_value(reply); }, std::move(call));
        return promise->get_future();
    };
    // Every thread of the lane, so that what comes next waits its turn.
    std::vector<std::future<Reply>> hung;
    for (size_t call = 0; call < TaskRuntime::most_commands; ++call)
        hung.push_back(send("hang", {}, fmt::format("hang {}", call)));
    auto waiting = send("pass", {{"entry", 1}}, "pass 1");
    auto kept = send("pass", {{"entry", 2}}, "pass 2");

    // Dropped before "hang 0", whose end frees a thread. The other way round, "pass 1" might start
    // before its drop arrives.
    test.commands.drop("pass 1");
    test.commands.drop("hang 0");
    EXPECT_EQ(hung[0].wait_for(5s), std::future_status::ready);
    EXPECT_THAT(hung[0].get(), FailsWith("operation was cancelled"));
    // Unlike a call that quit throws away, a dropped one is answered even if it never ran.
    EXPECT_EQ(waiting.wait_for(5s), std::future_status::ready);
    EXPECT_THAT(waiting.get(), FailsWith("operation was cancelled"));
    EXPECT_EQ(kept.wait_for(5s), std::future_status::ready);
    EXPECT_THAT(kept.get(), IsOkWith("null"));
    EXPECT_EQ(gate.passed, std::vector<uint32_t>{2}) << "The dropped one never started";
    EXPECT_EQ(hung[1].wait_for(100ms), std::future_status::timeout) << "Only the dropped call ends";

    // Once answered, a name is no one's, and may be given again.
    for (const auto* gone : {"hang 0", "pass 2", "never sent"})
        test.commands.drop(gone);
    // The drop of "pass 2" just above came after that call's answer. It must leave nothing behind
    // that would cancel this new call of the same name.
    auto again = send("pass", {{"entry", 3}}, "pass 2");
    test.commands.drop("hang 1");
    EXPECT_THAT(again.get(), IsOkWith("null"));
    EXPECT_THAT(hung[1].get(), FailsWith("operation was cancelled"));
}

TEST(Dispatcher, SynchronousCommandsKeepTheirOrderEvenThroughQuit) {
    TestApp test;
    const Journal& journal = test.app.manage<Journal>();
    test.commands.sync("hang", hang);
    test.commands.sync("note", note, {"entry"});

    std::vector<uint32_t> sent;
    // Holds the lane, so that the notes pile up behind it and are still waiting when stop is
    // called.
    test.commands.dispatch("hang", Object{}, [](const Reply&) {});
    for (uint32_t entry = 0; entry < 500; ++entry)
        test.commands.dispatch("note", Object{{"entry", sent.emplace_back(entry)}}, [](const Reply&) {});
    // Interrupts the hang, yet the 500 notes behind it still run, where waiting asynchronous
    // commands would be dropped. The journal is read right afterwards, so stop must not return
    // before they are done.
    test.app.tasks().stop();
    EXPECT_EQ(journal.entries, sent);
}

TEST(Deployment, AFileOverridesSomeKeys) {
    // Set once for the whole test: the later files are put under the same name, and each load
    // reads the file anew.
    set_environment("KVARO_DEPLOYMENT", put_file("deployment.json", R"({"teams_hosts":["teams.test"]})"));
    const Deployment deployment = MUST(load_deployment());
    EXPECT_THAT(deployment.teams_hosts, ::testing::ElementsAre("teams.test"));
    // Not in the file, so it keeps its default, as does the folder below.
    EXPECT_EQ(deployment.meet_host, "meet.google.com");
    EXPECT_THAT(deployment.resources_dir, ::testing::EndsWith("/resources"));

    put_file("deployment.json", "{");
    EXPECT_THAT(load_deployment(), FailsWith(::testing::EndsWith("EOF while parsing an object at line 1 column 1")));

    // 0 is the limit itself, which is refused too; the 1 further down is the smallest number
    // accepted.
    for (const char* limit : {"0", "-300"}) {
        put_file("deployment.json", fmt::format(R"({{"transcriber_stall_seconds":{}}})", limit));
        EXPECT_THAT(load_deployment(),
                    FailsWith(::testing::EndsWith(
                        fmt::format("deployment.json: transcriber_stall_seconds must be above 0, not {}", limit))));
    }
    put_file("deployment.json", R"({"transcriber_stall_seconds":1})");
    EXPECT_EQ(MUST(load_deployment()).transcriber_stall_seconds, 1);
}

}  // namespace
}  // namespace kvaro::testing
