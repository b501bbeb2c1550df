/*
 * Checks that one program at a time holds a folder: a later claim either hands its arguments to
 * the holder and comes back empty, or takes over when the holder goes. Such a claim blocks until
 * one of these happens, so the tests make it on another thread.
 */
#include "platform/single_instance.h"

#include <future>

#include "support/matchers.h"
#include "support/sandbox.h"

namespace kvaro::testing {
namespace {

using platform::SingleInstance;
using Arguments = SingleInstance::Arguments;

/// Whether the start became the one running program.
std::future<Result<bool>> start_later(const std::string& folder, const Arguments& arguments) {
    return std::async(std::launch::async,
                      [=]() -> Result<bool> { return TRY(SingleInstance::claim(folder, arguments)).has_value(); });
}

TEST(SingleInstance, LaterStartsHandOverTheirArguments) {
    const auto folder = home_path(std::string(200, 'x'));  // Longer than a socket's address.
    const auto first = MUST(SingleInstance::claim(folder, {}));
    ASSERT_TRUE(first);
    EXPECT_EQ(file_mode(folder + "/instance"), 0700);
    EXPECT_TRUE(MUST(SingleInstance::claim(home_path("another"), {})));

    // No arguments, one empty argument, and odd bytes with a very long text must all arrive
    // unchanged and stay distinct.
    for (const Arguments& sent : {Arguments{}, {""}, {"a b", "", "\n\xff", std::string(500'000, 'x')}}) {
        auto second = start_later(folder, sent);
        std::promise<Arguments> received;
        const auto worker = first->serve([&](Arguments arguments) { received.set_value(std::move(arguments)); });
        ASSERT_THAT(second.get(), IsOkWith(false));
        EXPECT_EQ(received.get_future().get(), sent);
    }
}

TEST(SingleInstance, StartDuringQuitBecomesTheProgram) {
    auto quitting = MUST(SingleInstance::claim(home_path(), {}));
    auto second = start_later(home_path(), {"kvaro://auth"});
    // The holder exists but does not serve, so the second start can neither hand over nor take
    // over yet.
    EXPECT_EQ(second.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    quitting.reset();
    EXPECT_THAT(second.get(), IsOkWith(true));
}

}  // namespace
}  // namespace kvaro::testing
