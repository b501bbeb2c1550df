#include "base/text.h"
#include "json/json.h"
#include "support/fuzz.h"

namespace kvaro {
namespace {

void check_as_document(std::string_view input) {
    const auto value = json::parse(input);
    if (!value)
        return;
    REQUIRE(is_valid_utf8(input));
    REQUIRE(json::from_value<Json>(*value) == *value);
    REQUIRE(json::parse(json::to_pretty_text(*value)) == *value);

    const std::string written = json::to_text(*value);
    REQUIRE(json::parse(written) == *value);
    // The driver and the agent's program are spoken to a line at a time.
    REQUIRE(!written.contains('\n'));

    // Skipping is a reader of its own.
    json::TextSource source(input);
    REQUIRE(source.skip() && source.finish());
}

/// Read as it comes, a text is read as it would be whole, to the byte of each message.
void check_in_pieces(std::string_view input) {
    const auto whole = json::parse(input);
    for (const size_t length : {1, 3}) {
        size_t offset = 0;
        const auto in_pieces = json::parse_in_pieces([&] {
            const std::string_view piece = input.substr(std::min(offset, input.size()), length);
            offset += length;
            return piece;
        });
        REQUIRE(whole.has_value() == in_pieces.has_value());
        REQUIRE(whole ? *whole == *in_pieces : whole.error().text == in_pieces.error().text);
    }
}

}  // namespace

void fuzz(std::string_view input) {
    check_as_document(input);
    check_in_pieces(input);
    REQUIRE(json::parse<std::string>(json::to_text(std::string(input))) == to_valid_utf8(input));
}

}  // namespace kvaro
