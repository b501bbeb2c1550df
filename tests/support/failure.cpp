#include "support/failure.h"

#include <gtest/gtest.h>

namespace kvaro::testing {

void abandon_test(const std::string& reason, const char* file, int line) {
    GTEST_FAIL_AT(file, line) << reason;
    // GoogleTest takes this exception for a failure already reported, and unwinding stops what the test started.
    throw ::testing::AssertionException({::testing::TestPartResult::kFatalFailure, file, line, reason.c_str()});
}

}  // namespace kvaro::testing
