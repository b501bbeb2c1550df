#pragma once

#include <chrono>
#include <string>

namespace kvaro::testing {

/// How long a test waits for something that should happen at once. Generous, as the machine may be busy.
inline constexpr std::chrono::seconds patience{30};

/// Fails the test and leaves it, from any depth of helpers. Only for the thread that runs the test.
[[noreturn]] void abandon_test(const std::string& reason, const char* file = __builtin_FILE(),
                               int line = __builtin_LINE());

}  // namespace kvaro::testing
