/*
 * Checks the TRY macro: it yields the value of a successful Result, or returns the error from the
 * enclosing function, reworded if a format is given.
 */
#include "base/result.h"

#include <memory>

#include "support/matchers.h"

namespace kvaro {
namespace {

using testing::IsOkWith;

TEST(Try, EvaluatesOnceAndMovesTheValueOut) {
    int calls = 0;
    const auto box = [&](int value) -> Result<std::unique_ptr<int>> {
        ++calls;
        return std::make_unique<int>(value);
    };
    // The inner box holds 1, the outer one 1 + 1 = 2. A unique_ptr cannot be copied, so this
    // compiles only if TRY moves it out.
    const auto nested = [&]() -> Result<int> { return *TRY(box(*TRY(box(1)) + 1)); };
    EXPECT_THAT(nested(), IsOkWith(2));
    EXPECT_EQ(calls, 2);
}

TEST(Try, ReturnsEarlyAndKeepsTheCodeThroughRewording) {
    const auto open = []() -> Result<int> { return fail(Error{"no {} here", std::errc::no_such_file_or_directory}); };
    const auto read = [&]() -> Result<void> {
        TRY(open());
        return {};
    };
    const auto load = [&]() -> Result<void> {
        TRY(read(), "Failed to load {}: {}", "a.md");
        return {};
    };
    // The "{}" in the first message survives, so an error's text is put in as an argument and not
    // read as a format.
    EXPECT_EQ(load(), fail(Error{"Failed to load a.md: no {} here", std::errc::no_such_file_or_directory}));
}

}  // namespace
}  // namespace kvaro
