/*
 * Checks how waiting on a silent pipe ends: with false when the call's own timeout runs out, and
 * with the cancellation error when a stop or a TimeLimit ends it. The first test does this with no
 * descriptor left to open, the second makes sure that an ended wait does not affect the next.
 */
#include "platform/linux/descriptor.h"

#include <atomic>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "base/cancellation.h"
#include "platform/descriptor_limit.h"
#include "support/matchers.h"
#include "support/sandbox.h"

namespace kvaro::platform {
namespace {

using namespace kvaro::testing;
using namespace std::literals;

/// A descriptor that never becomes readable while the test lives.
struct Silence {
    Descriptor reader;
    // Held only to keep the pipe open: without a writer the reader would report a hang-up, and the
    // wait would end.
    Descriptor writer;

    Silence() {
        int ends[2] = {-1, -1};
        MUST(Descriptor::adopt(::pipe2(ends, O_CLOEXEC)));
        reader = Descriptor(ends[0]);
        writer = Descriptor(ends[1]);
    }
};

TEST(WaitUntilReady, OnAThreadThatHasWaitedBeforeEndsOnStopWithNoDescriptorFree) {
    const Silence silence;
    std::atomic_bool has_waited = false;
    std::atomic_bool is_full = false;
    auto waiter = start_worker([&] {
        // The thread's first wait happens while descriptors are still free; the limit is lowered
        // only after it.
        EXPECT_THAT(wait_until_ready(silence.reader, POLLIN, 1ms), IsOkWith(false));
        has_waited = true;
        ASSERT_TRUE(eventually([&] { return is_full.load(); }));
        EXPECT_THAT(wait_until_ready(silence.reader, POLLIN), FailsWith(cancelled().error().text));
    });
    ASSERT_TRUE(eventually([&] { return has_waited.load(); }));

    const DescriptorLimit limit(256);
    std::vector<Descriptor> taken;
    // Copies the reader until no descriptor is left, which the limit of 256 makes quick.
    while (auto copy = Descriptor::adopt(::fcntl(silence.reader.get(), F_DUPFD_CLOEXEC, 0)))
        taken.push_back(std::move(*copy));
    is_full = true;
    // The second wait has no timeout, so dropping the worker is what ends it.
    waiter = {};
}

TEST(WaitUntilReady, AStopThatEndedOneWaitLeavesTheNextAlone) {
    const Silence silence;
    {
        const TimeLimit limit(10ms);
        EXPECT_THAT(wait_until_ready(silence.reader, POLLIN), FailsWith(cancelled().error().text));
    }
    // Must last its full 50 ms and return false, not the cancellation from the block above.
    EXPECT_THAT(wait_until_ready(silence.reader, POLLIN, 50ms), IsOkWith(false));
}

}  // namespace
}  // namespace kvaro::platform
