#pragma once

#include <string_view>

namespace kvaro {

/// Tries one input. Each fuzzer defines it.
void fuzz(std::string_view input);

[[noreturn]] void report_broken(std::string_view property, std::string_view file, int line);

}  // namespace kvaro

/// Aborts, which is how libFuzzer learns of a finding, unless the property holds.
#define REQUIRE(...) ((__VA_ARGS__) ? void() : ::kvaro::report_broken(#__VA_ARGS__, __FILE__, __LINE__))
