/*
 * Checks Turns, which lets a set number of threads run at once and lines up the rest. Each test
 * has a single place, so one turn held is enough to make another thread wait. Workers ask with
 * take(), and the tests poll waiting() to know that a worker is in line before they give a turn
 * back by destroying it. What a worker writes to is declared before it, because its jthread joins
 * on destruction.
 */
#include "base/turns.h"

#include <mutex>
#include <optional>
#include <vector>

#include "base/cancellation.h"
#include "support/matchers.h"
#include "support/sandbox.h"

namespace kvaro {
namespace {

using ::testing::ElementsAre;
using testing::eventually;

TEST(Turns, AThreadThatHoldsATurnGetsAnotherAtOnceAndOthersWait) {
    Turns turns(1);
    auto outer = MUST(turns.take());
    // The only place is taken, so this call would block for good if the thread's own turn were not
    // recognized. The extra turn raises running() to 2.
    std::optional<Turns::Turn> inner = MUST(turns.take());
    EXPECT_EQ(turns.running(), 2U);

    std::atomic<bool> is_given = false;
    const auto other = start_worker([&] {
        const auto turn = turns.take();
        is_given = turn.has_value();
    });
    ASSERT_TRUE(eventually([&] { return turns.waiting() == 1; }));
    inner.reset();
    EXPECT_EQ(turns.waiting(), 1U) << "The outer turn still holds the only place";
    {
        // Moving the outer turn into this block gives it back at the block's end.
        [[maybe_unused]] auto last = std::move(outer);
    }
    EXPECT_TRUE(eventually([&] { return is_given.load(); }));
}

TEST(Turns, TurnsAreGivenInTheOrderAskedForAndAWaiterThatStopsLeavesTheLine) {
    Turns turns(1);
    std::optional<Turns::Turn> first = MUST(turns.take());
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::jthread> waiters;
    for (int index = 0; index < 4; ++index) {
        waiters.push_back(start_worker([&, index] {
            const auto turn = turns.take();
            const std::scoped_lock lock(mutex);
            // A take() ended by a stop request gives no turn, which is recorded as -1.
            order.push_back(turn ? index : -1);
        }));
        // Each worker must be in line before the next one starts, or their order would be left to
        // the scheduler.
        ASSERT_TRUE(eventually([&] { return turns.waiting() == static_cast<size_t>(index) + 1; }));
    }
    waiters[1].request_stop();
    ASSERT_TRUE(eventually([&] { return turns.waiting() == 3; }));

    first.reset();
    ASSERT_TRUE(eventually([&] {
        const std::scoped_lock lock(mutex);
        return order.size() == 4;
    }));
    EXPECT_THAT(order, ElementsAre(-1, 0, 2, 3));
    EXPECT_EQ(turns.running(), 0U);
}

TEST(Turns, ATurnGivenBackOnAnotherThreadLeavesItsTakerNoPlaceToSkipTheLine) {
    Turns turns(1);
    std::optional<Turns::Turn> handed;
    std::atomic<bool> is_handed = false;
    std::atomic<bool> asks_again = false;
    std::atomic<bool> is_given_again = false;
    const auto taker = start_worker([&] {
        handed.emplace(MUST(turns.take()));
        is_handed = true;
        // The same thread has to ask again, so it stays alive while the test's thread gives its
        // turn back.
        while (!asks_again)
            std::this_thread::yield();
        const auto turn = turns.take();
        is_given_again = turn.has_value();
    });
    ASSERT_TRUE(eventually([&] { return is_handed.load(); }));
    handed.reset();
    EXPECT_EQ(turns.running(), 0U);

    auto mine = MUST(turns.take());
    asks_again = true;
    // The taker gave up its claim when the turn was destroyed elsewhere. Were it still counted as
    // a holder, it would get a turn at once and never be seen waiting.
    ASSERT_TRUE(eventually([&] { return turns.waiting() == 1; })) << "The taker skipped the line";
    EXPECT_FALSE(is_given_again);
    EXPECT_EQ(turns.running(), 1U);
}

TEST(Turns, ATurnThatOutlivesItsThreadStillHoldsItsPlace) {
    Turns turns(1);
    std::optional<Turns::Turn> kept;
    // The thread has ended once join() returns, and the system may give its id to a later thread,
    // which must not pass as the holder of the kept turn.
    start_worker([&] { kept.emplace(MUST(turns.take())); }).join();
    EXPECT_EQ(turns.running(), 1U);

    std::atomic<bool> is_given = false;
    const auto later = start_worker([&] { is_given = turns.take().has_value(); });
    ASSERT_TRUE(eventually([&] { return turns.waiting() == 1; })) << "A later thread was taken for the first";
    kept.reset();
    EXPECT_TRUE(eventually([&] { return is_given.load(); }));
}

}  // namespace
}  // namespace kvaro
