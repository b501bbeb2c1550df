/*
 * Passes each input from libFuzzer to the fuzzer's own function, and ends the process with a
 * message when a property is broken.
 */
#include "fuzz.h"

#include <cstdint>
#include <cstdlib>

#include <fmt/core.h>

void kvaro::report_broken(std::string_view property, std::string_view file, int line) {
    fmt::print(stderr, "{}:{}: does not hold: {}\n", file, line, property);
    std::abort();
}

// NOLINTNEXTLINE(readability-identifier-naming): libFuzzer's name.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kvaro::fuzz({reinterpret_cast<const char*>(data), size});
    return 0;
}
