/*
 * Checks the text helpers on literal inputs: repairing and walking UTF-8, cutting, quoting,
 * trimming, lowering case, splitting and parsing integers. Most cases sit where bytes and
 * characters differ, or where input is empty, malformed or just out of range.
 */
#include "base/text.h"

#include <cstdint>

#include <gtest/gtest.h>

namespace kvaro {
namespace {

using namespace std::string_view_literals;
using Views = std::vector<std::string_view>;
using Cases = std::initializer_list<std::pair<std::string_view, std::string_view>>;

TEST(Text, ReplacesEachMaximalInvalidSequenceWhereverItStands) {
    // A sequence that is merely cut short gives one replacement, as F0 9F 98 does. Where the
    // second byte already cannot follow the first, as in an overlong form, a surrogate or a value
    // above 10FFFF, each byte gives its own.
    const Cases cases = {
        {"ä€😀\uFFFD", "ä€😀\uFFFD"},
        {"\xFF", "\uFFFD"},
        {"\xF0\x9F\x98", "\uFFFD"},
        {"\xE2\x82ä", "\uFFFDä"},
        {"\xC0\x80", "\uFFFD\uFFFD"},
        {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
        {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
    };
    for (const auto& [bytes, text] : cases) {
        for (std::string margin; margin.size() <= 17; margin += 'x') {
            // The bytes serve as the separator between two equal margins, which places them at
            // offsets 0 to 17.
            const std::string input = join({margin, margin}, bytes);
            EXPECT_EQ(to_valid_utf8(input), join({margin, margin}, text));
            EXPECT_EQ(is_valid_utf8(input), bytes == text) << input;
        }
    }
}

TEST(Text, WritesAndWalksCodePoints) {
    std::string text;
    for (const char32_t character : {0x0, 0x7F, 0x80, 0x800, 0x10FFFF, 0xD800, 0x110000})
        append_utf8(text, character);
    // The "sv" suffix keeps the leading NUL, at which a plain literal would end. The surrogate
    // D800 and the too large 110000 are both written as U+FFFD.
    EXPECT_EQ(text, "\0\x7F\u0080\u0800\U0010FFFF\uFFFD\uFFFD"sv);

    std::u32string walked;
    for (const CodePoint character : CodePoints("a\xFF😀"))
        walked += character.value;
    EXPECT_EQ(walked, U"a\uFFFD😀");
}

TEST(Text, CutsBetweenCharacters) {
    constexpr std::string_view text = "aä😀";
    // The text has 1 + 2 + 4 = 7 bytes. A limit of 2 falls inside "ä" and keeps "a", limits 3 to 6
    // keep "aä", and 7 or more keep it whole.
    for (std::size_t limit = 0; const auto kept : {"", "a", "a", "aä", "aä", "aä", "aä", "aä😀", "aä😀"})
        EXPECT_EQ(cut_to_bytes(text, limit++), kept);
    for (std::size_t count = 0; const auto kept : {"", "a", "aä", "aä😀", "aä😀"})
        EXPECT_EQ(first_characters(text, count++), kept);
    EXPECT_EQ(count_characters(text), 3U);
}

TEST(Text, QuotesForMessages) {
    const Cases cases = {
        {"it's ä 😀", R"("it's ä 😀")"},
        {"\"\\\t\n\r\0"sv, R"("\"\\\t\n\r\0")"},
        {"\x1B\x7F\u00A0\u200B\U0010FFFF", R"("\u{1b}\u{7f}\u{a0}\u{200b}\u{10ffff}")"},
        {"e\u0301", R"("e\u{301}")"},
    };
    for (const auto& [text, quoted] : cases)
        EXPECT_EQ(quote_for_message(text), quoted);
}

TEST(Text, TrimsUnicodeWhiteSpaceOnly) {
    // "à" ends in the byte A0, which must not be mistaken for the no-break space U+00A0. U+200B
    // and U+FEFF are not white space in Unicode and stay.
    const Cases cases = {
        {"", ""},   {" \t\u3000\n", ""},  {"\u00A0a b\u2028\u0085", "a b"},
        {"à", "à"}, {"a \xA0", "a \xA0"}, {"\uFEFFa\u200B", "\uFEFFa\u200B"},
    };
    for (const auto& [text, trimmed] : cases) {
        EXPECT_EQ(trim(text), trimmed);
        EXPECT_EQ(is_blank(text), trimmed.empty());
    }
}

TEST(Text, LowersCase) {
    EXPECT_EQ(to_lower("@AZ["), "@az[");
    // "İ" becomes two code points, and a sigma at the end of a word takes its final form.
    EXPECT_EQ(to_lower("ÄIİ ΣΟΣ"), "äii\u0307 σος");
    EXPECT_EQ(to_ascii_lower("ÄB"), "Äb");
    EXPECT_TRUE(equals_ignoring_ascii_case("Host", "hOST"));
    EXPECT_FALSE(equals_ignoring_ascii_case("Host", "hosts"));
    EXPECT_FALSE(equals_ignoring_ascii_case("Ä", "ä"));
}

TEST(Text, SplitsAndJoins) {
    EXPECT_EQ(split("", ','), Views{""});
    EXPECT_EQ(split(",a,,b,", ','), (Views{"", "a", "", "b", ""}));
    EXPECT_EQ(split_whitespace(" a\u3000ä \n b"), (Views{"a", "ä", "b"}));
    EXPECT_EQ(lines(""), Views{});
    // A last line end opens no further line, and a lone "\r" ends none.
    EXPECT_EQ(lines("a\r\n\nb\rc\n"), (Views{"a", "", "b\rc"}));
    EXPECT_EQ(lines("a\nb"), (Views{"a", "b"}));
    EXPECT_EQ(join({"", "a", ""}, ", "), ", a, ");
    // The search goes on after what was put in: "aa", "aa" and "a" give "aab", "aab" and "a".
    EXPECT_EQ(replace_all("aaaaa", "aa", "aab"), "aabaaba");
    EXPECT_EQ(replace_all("ab", "", "x"), "ab");
    EXPECT_EQ(strip_bom("\uFEFF\uFEFFa"), "\uFEFFa");
}

TEST(Text, ParsesOnlyWholeIntegersThatFit) {
    EXPECT_EQ(parse_integer<std::int8_t>("+127"), 127);
    // Leading zeros do not count against the range, so this is -128, the least int8_t. An unsigned
    // type refuses any minus, even before zero.
    EXPECT_EQ(parse_integer<std::int8_t>("-0128"), -128);
    EXPECT_EQ(parse_integer<unsigned>("-0"), std::nullopt);
    for (const auto text : {"", "+", "-", "+-1", "++1", " 1", "1 ", "1.0", "0x1", "128"})
        EXPECT_EQ(parse_integer<std::int8_t>(text), std::nullopt) << text;
}

}  // namespace
}  // namespace kvaro
