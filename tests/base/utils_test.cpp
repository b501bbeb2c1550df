/*
 * Checks the helpers for encoding and small formats: percent encoding, query parameters, base64,
 * hex, SHA-256 and front matter lists. The cases are tables of input and result, with malformed
 * input beside the valid, since some helpers let it through and base64 decoding names the fault.
 */
#include "base/utils.h"

#include "base/ids.h"
#include "support/matchers.h"

namespace kvaro {
namespace {

using namespace std::string_view_literals;
using testing::FailsWith;
using testing::IsOkWith;

template <class Expected>
using Cases = std::initializer_list<std::pair<std::string_view, Expected>>;

TEST(Utils, PercentEncodesAllButUnreservedBytes) {
    // The "sv" suffix keeps the final NUL, which becomes %00.
    EXPECT_EQ(percent_encode("AZaz09-._~ +/ä%\0"sv), "AZaz09-._~%20%2B%2F%C3%A4%25%00");
}

TEST(Utils, PercentDecodesLeniently) {
    // Decoding goes over the text once, so %2541 gives "%41" and not "A". A percent sign without
    // two hex digits stays as it is, and bytes that form no UTF-8 become U+FFFD.
    const Cases<std::string_view> cases = {
        {"a%20b+c%2f%2B", "a b c/+"}, {"%C3%A4", "ä"}, {"%FF", "\uFFFD"}, {"%2541", "%41"},
        {"%zz%4g%-1%", "%zz%4g%-1%"}, {"%4", "%4"},    {"%+1", "% 1"},    {"%%41", "%A"},
    };
    for (const auto& [encoded, decoded] : cases)
        EXPECT_EQ(percent_decode(encoded), decoded);
}

TEST(Utils, FindsTheFirstQueryParameterOfThatExactName) {
    // The value runs to the next "&", so it may hold "=". Names are compared before decoding, so
    // "%63ode" is not "code", and a line without a method gives nothing.
    const Cases<std::optional<std::string>> cases = {
        {"GET  /callback?state=x&code=a%2Fb=?&code=c HTTP/1.1", "a/b=?"},
        {"GET /?code&code=", ""},
        {"GET /?Code=a&xcode=b&%63ode=c HTTP/1.1", std::nullopt},
        {"GET /&code=a HTTP/1.1", std::nullopt},
        {"/?code=a", std::nullopt},
    };
    for (const auto& [line, value] : cases)
        EXPECT_EQ(query_param(line, "code"), value) << line;
}

TEST(Utils, Base64RoundTrips) {
    const Cases<std::string> cases = {{"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"}, {"\xFB\xFF", "+/8="}};
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(base64_encode(bytes), text);
        EXPECT_THAT(base64_decode(text), IsOkWith(bytes));
    }
    // The URL form swaps "+/" for "-_" and leaves out the padding.
    EXPECT_EQ(base64url_encode("\xFB\xFF"), "-_8");

    const std::string large = random_bytes(200'000);
    // Compared inside EXPECT_TRUE so that a failure does not print 200,000 random bytes.
    EXPECT_TRUE(base64_decode(base64_encode(large)) == large);
}

TEST(Utils, Base64DecodingNamesTheFault) {
    // Symbols are given as byte values and offsets count from 0, so 195 is the first byte of "ä".
    // In "QY==" two symbols carry 12 bits for one byte. The 4 spare bits must be zero, but "Y" is
    // 24, or 011000, and ends in 1000.
    const Cases<std::string> cases = {
        {"YWJj\r\nYWJj", "Invalid symbol 13, offset 4."},
        {"QQ==\n", "Invalid symbol 10, offset 4."},
        {"YW-_", "Invalid symbol 45, offset 2."},
        {"YWä", "Invalid symbol 195, offset 2."},
        {"QQ==QQ==", "Invalid symbol 61, offset 2."},
        {"QQ===", "Invalid symbol 61, offset 2."},
        {"====", "Invalid symbol 61, offset 0."},
        {"YWJjQ", "Invalid input length: 5"},
        {"QY==", "Invalid last symbol 89, offset 1."},
        {"YWK=", "Invalid last symbol 75, offset 2."},
        {"QQ", "Invalid padding"},
        {"QQ=", "Invalid padding"},
    };
    for (const auto& [text, message] : cases)
        EXPECT_THAT(base64_decode(text), FailsWith(message)) << text;
}

TEST(Utils, WritesHexAndDigests) {
    std::string text = "0x";
    // The digits are appended, so the "0x" already there stays.
    hex_encode("\x00\x0F\xAB"sv, text);
    EXPECT_EQ(text, "0x000fab");
    EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Utils, ParsesFrontMatterLists) {
    // Quotes stay part of an element and empty ones are dropped. Without both brackets the text is
    // one element, commas included.
    const Cases<std::vector<std::string>> cases = {
        {" [a, \"b\", , c] ", {"a", "\"b\"", "c"}}, {"[]", {}}, {" ", {}}, {" a, b ", {"a, b"}}, {"[", {"["}},
    };
    for (const auto& [text, elements] : cases)
        EXPECT_EQ(parse_frontmatter_list(text), elements);
}

}  // namespace
}  // namespace kvaro
