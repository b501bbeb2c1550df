#include "base/text.h"
#include "base/utils.h"
#include "google/google_auth.h"
#include "support/fuzz.h"

namespace kvaro {

void fuzz(std::string_view input) {
    constexpr std::string_view state = "s3cret";

    // Only a request line that knows the state is believed, be it with a code or with a complaint.
    const auto outcome = authorization_code(input, state);
    REQUIRE(is_valid_utf8(outcome ? *outcome : outcome.error().text));
    if (!percent_decode(input.substr(0, input.find('\n'))).contains(fmt::format("state={}", state)))
        REQUIRE(!outcome && outcome.error().text.starts_with("State mismatch"));

    // Any code arrives whole, whatever headers follow.
    const auto request = fmt::format("GET /?code={}&state={} HTTP/1.1\r\n{}", percent_encode(input), state, input);
    REQUIRE(authorization_code(request, state) == to_valid_utf8(input));
}

}  // namespace kvaro
