/*
 * Checks that a stop request reaches code that sleeps or asks stop_requested(), whether it comes
 * from a worker's destruction or from a CancellationScope on the current thread.
 */
#include "base/cancellation.h"

#include <latch>

#include "support/matchers.h"

namespace kvaro {
namespace {

using namespace std::chrono_literals;
using testing::IsOk;

TEST(Cancellation, DestroyingAWorkerEndsItsSleep) {
    // Declared before the worker, which writes to it. The jthread's destructor requests the stop
    // and joins, so the value can be read after the block without a lock.
    Result<void> slept;
    std::latch started(1);
    {
        const std::jthread worker = start_worker([&] {
            started.count_down();
            slept = sleep_for(1h);
        });
        started.wait();
    }
    ASSERT_FALSE(slept);
    EXPECT_EQ(slept.error().code, std::errc::operation_canceled);
}

TEST(Cancellation, AnInnerStopEndsWithItsScope) {
    std::stop_source outer;
    std::stop_source inner;
    const CancellationScope outer_scope(outer.get_token());
    {
        const CancellationScope inner_scope(inner.get_token());
        inner.request_stop();
        EXPECT_TRUE(stop_requested());
    }
    // The inner source is still stopped here, but its scope is gone, so it no longer counts.
    EXPECT_THAT(sleep_for(0ms), IsOk());
    outer.request_stop();
    EXPECT_TRUE(stop_requested());
}

TEST(Cancellation, AnOuterStopReachesInnerScopesOldAndNew) {
    std::stop_source outer;
    const CancellationScope outer_scope(outer.get_token());
    // An empty token can never be stopped, so the stop seen below must come from the outer scope.
    const CancellationScope opened_before(std::stop_token{});
    EXPECT_FALSE(stop_requested());
    outer.request_stop();
    EXPECT_TRUE(stop_requested());

    const CancellationScope opened_after(std::stop_token{});
    EXPECT_EQ(sleep_for(1h), cancelled());
}

}  // namespace
}  // namespace kvaro
