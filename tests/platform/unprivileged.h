#pragma once

#include <cstdio>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/function_ref.h"

namespace kvaro::testing {

inline constexpr uid_t nobody = 65534;

/// Root is refused nothing, so this runs `checks` in a child that is an ordinary user and owns the working folder.
/// They should use relative paths, as the folders above may be closed to that user.
inline void run_unprivileged(FunctionRef<void()> checks) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0 && (::chown(".", nobody, nobody) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0))
            ::_exit(2);
        checks();
        std::fflush(nullptr);
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(status, 0);
}

}  // namespace kvaro::testing
