// Stands in for libFuzzer where there is none: tries each file that is named.

#include <span>

#include "fuzz.h"
#include "platform/files.h"

int main(int argc, char** argv) {
    REQUIRE(argc > 1);
    for (const char* path : std::span(argv, argc).subspan(1)) {
        fmt::print(stderr, "{}\n", path);
        const auto input = kvaro::platform::read_file(path);
        REQUIRE(input);
        kvaro::fuzz(*input);
    }
}
