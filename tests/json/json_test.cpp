#include "json/json.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "base/text.h"
#include "support/matchers.h"
#include "support/sandbox.h"
#include "support/text_pieces.h"

namespace kvaro::testing {
namespace {

struct Sample {
    std::string id;
    std::optional<int32_t> count;
    std::optional<std::string> link;
    std::vector<uint64_t> sizes = {7};
    std::map<std::string, double> scores;

    static constexpr std::string_view record_name = "Sample";
    static constexpr auto fields() {
        return std::tuple{
            Field{"id", &Sample::id},
            Field{"count", &Sample::count},
            Field{"html_link", &Sample::link, Omitted | Defaulted}.read_as("htmlLink"),
            Field{"sizes", &Sample::sizes, Defaulted},
            Field{"scores", &Sample::scores, Defaulted},
        };
    }
};

using Cases = std::initializer_list<std::pair<std::string, std::string>>;

template <class T>
std::string outcome(const Result<T>& result) {
    return result ? json::to_text(*result) : result.error().text;
}

/// Whole and in pieces of every length, a text is read alike, with the same messages.
template <class T>
void expect_outcomes(Cases cases) {
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(outcome(json::parse<T>(text)), expected) << text;
        for (const size_t length : piece_lengths(text))
            EXPECT_EQ(outcome(json::parse_in_pieces<T>(pieces_of(text, length))), expected) << text << " " << length;
    }
}

std::string nested_lists(size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

TEST(Json, ValuesComeBackInOneForm) {
    expect_outcomes<Json>({
        {R"( {"b":1, "a":[true,null], "b":2} )", R"({"a":[true,null],"b":2})"},
        {R"("\"\\\/\b\f\n\r\t\u0001\u001F\u007f\u00e9\ud834\uDD1E")",
         "\"\\\"\\\\/\\b\\f\\n\\r\\t\\u0001\\u001f\x7Fé𝄞\""},
        {"[18446744073709551615,-9223372036854775808]", "[18446744073709551615,-9223372036854775808]"},
        {"[18446744073709551616,-0,0,0.0]", "[1.8446744073709552e+19,-0.0,0,0.0]"},
        {"[15e2,2.5,1e15,1e16,1.2345e300]", "[1500.0,2.5,1000000000000000.0,1e+16,1.2345e+300]"},
        {"[12e-5,1e-5,-1.25e-5,1e-6,15e-8,5e-324]", "[0.00012,0.00001,-0.0000125,1e-6,1.5e-7,5e-324]"},
        {"[1e-400,-0.1e-99999999999]", "[0.0,-0.0]"},
        {nested_lists(127), nested_lists(127)},
    });
    EXPECT_EQ(json::to_text(Json::Array{NAN, "a\xFF"}), "[null,\"a\uFFFD\"]");
}

TEST(Json, PrettyForm) {
    EXPECT_EQ(json::to_pretty_text(MUST(json::parse(R"({"a":[1,[],{"b":{}}],"c":2})"))),
              "{\n  \"a\": [\n    1,\n    [],\n    {\n      \"b\": {}\n    }\n  ],\n  \"c\": 2\n}");
}

TEST(Json, SyntaxErrorsPointAtTheFault) {
    expect_outcomes<Json>({
        {"", "EOF while parsing a value at line 1 column 0"},
        {"\n\n", "EOF while parsing a value at line 3 column 0"},
        {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        {"nul", "EOF while parsing a value at line 1 column 3"},
        {"nan", "expected ident at line 1 column 2"},
        {"[", "EOF while parsing a list at line 1 column 1"},
        {"[1,", "EOF while parsing a value at line 1 column 3"},
        {"[1,\n ]", "trailing comma at line 2 column 2"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"[1,,]", "expected value at line 1 column 4"},
        {"{", "EOF while parsing an object at line 1 column 1"},
        {"{1", "key must be a string at line 1 column 2"},
        {R"({"é"1)", "expected `:` at line 1 column 6"},
        {R"({"a":1])", "expected `,` or `}` at line 1 column 7"},
        {"1 x", "trailing characters at line 1 column 3"},
        {"01", "invalid number at line 1 column 2"},
        {"1.e", "invalid number at line 1 column 3"},
        {"1e400", "number out of range at line 1 column 5"},
        {R"("\x")", "invalid escape at line 1 column 3"},
        {R"("\u12)", "EOF while parsing a string at line 1 column 5"},
        {R"("\udc00")", "lone leading surrogate in hex escape at line 1 column 7"},
        {R"("\ud800a")", "unexpected end of hex escape at line 1 column 8"},
        {"\"0123456789\t\"", R"(control character (\u0000-\u001F) found while parsing a string at line 1 column 12)"},
        {"\"\xFF\"", "invalid unicode code point at line 1 column 3"},
        {nested_lists(128), "recursion limit exceeded at line 1 column 128"},
    });
}

TEST(Json, RecordsFollowTheirTable) {
    const std::string least = R"({"id":"a","count":null,"sizes":[7],"scores":{}})";
    expect_outcomes<Sample>({
        {R"({"id":"a"})", least},
        {R"(["a",null])", least},
        {R"({"html_link":1,"x":{"y":[{},"\ud800",1e999]},"id":"a"})", least},
        {R"({"id":"a","x":)" + nested_lists(1'000'000) + "}", least},
        {R"({"scores":{"k":1,"k":2},"sizes":[],"htmlLink":"","count":-1,"id":"a"})",
         R"({"id":"a","count":-1,"html_link":"","sizes":[],"scores":{"k":2.0}})"},
        {"{ }", "missing field `id` at line 1 column 3"},
        {R"({"count":null,"count":1})", "duplicate field `count` at line 1 column 21"},
        {R"({"x":[1,{"y":}]})", "expected value at line 1 column 14"},
        {R"(["a"])", "invalid length 1, expected struct Sample with 5 elements at line 1 column 5"},
        {R"(["a",1,"",[],{},2])", "trailing characters at line 1 column 17"},
        {R"(["a",1,"",[],{},])", "trailing comma at line 1 column 17"},
        {R"("a\n")", R"(invalid type: string "a\n", expected struct Sample at line 1 column 5)"},
        {R"({"id":true})", "invalid type: boolean `true`, expected a string at line 1 column 10"},
        {R"({"sizes":null})", "invalid type: null, expected a sequence at line 1 column 13"},
        {R"({"scores":[]})", "invalid type: sequence, expected a map at line 1 column 10"},
        {R"({"count":1e2})", "invalid type: floating point `100.0`, expected i32 at line 1 column 12"},
        {R"({"count":2147483648})", "invalid value: integer `2147483648`, expected i32 at line 1 column 19"},
        {R"({"sizes":[-1]})", "invalid value: integer `-1`, expected u64 at line 1 column 12"},
    });
}

TEST(Json, ParsedValuesAreReadInKeyOrderWithoutPositions) {
    const Cases cases = {
        {R"({"id":"a","x":[1],"sizes":[1,2]})", R"({"id":"a","count":null,"sizes":[1,2],"scores":{}})"},
        {R"({"id":1,"count":{}})", "invalid type: map, expected i32"},
        {"[]", "invalid length 0, expected struct Sample with 5 elements"},
        {R"(["a",1,"",[],{},2,3])", "invalid length 7, expected fewer elements in array"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(outcome(json::from_value<Sample>(MUST(json::parse(text)))), expected) << text;
}

/// A string taken in parts, joined, or the fault that ended it.
std::string string_in_parts(std::string_view text, size_t length) {
    json::TextSource source(pieces_of(text, length));
    std::string joined;
    bool is_any_part_split = false;
    const auto part = [&](std::string_view piece) {
        joined += piece;
        is_any_part_split = is_any_part_split || !is_valid_utf8(piece);
    };
    const auto kind = source.peek();
    const Result<void> taken = kind ? source.take_string_in_parts(part) : std::unexpected(kind.error());
    if (!taken)
        return taken.error().text;
    // Text that is good as a whole is never handed on with a character split.
    return is_any_part_split ? "a character was split" : json::to_text(joined);
}

/// A string passed over, or the fault that ended it.
std::string string_passed_over(std::string_view text, size_t length) {
    json::TextSource source(pieces_of(text, length));
    const auto passed = [&] -> Result<void> {
        TRY(source.peek());
        TRY(source.pass_over_string());
        return source.finish();
    }();
    return passed ? "passed" : passed.error().text;
}

TEST(Json, AStringTakenInPartsOrPassedOverIsReadAsTakenWhole) {
    const std::string long_line = "\"" + std::string(5000, 'x') + "\\n" + std::string(3000, 'y') + "\"";
    std::string many_escapes = "\"";
    for (int line = 0; line < 1000; ++line)
        many_escapes += line % 100 == 99 ? "é\\u00e9\\n" : "y\\n";
    for (const std::string& text :
         std::initializer_list<std::string>{R"("")",
                                            R"("plain")",
                                            "\"é€𝄞 é€𝄞\"",
                                            R"("\"\\\/\b\f\n\r\t\u0041\u00e9\u20AC\ud834\udd1e")",
                                            "\"a\xE2\x82\"",
                                            "\"\xFF\"",
                                            "\"\xE2\\n\x82\xAC\"",
                                            "\"\\n\xC3\\t\xA9\"",
                                            R"("\udc00")",
                                            R"("\ud800\u0041")",
                                            R"("\ud800a")",
                                            R"("\x")",
                                            R"("\u12g4")",
                                            "\"a\tb\"",
                                            R"("no end)",
                                            R"("\u12)",
                                            R"("\n\)",
                                            long_line,
                                            many_escapes + "\"",
                                            many_escapes + "\xFF\"",
                                            many_escapes + "\\ud800\""}) {
        const auto whole = json::parse<std::string>(text);
        for (const size_t length : piece_lengths(text)) {
            EXPECT_EQ(string_in_parts(text, length), outcome(whole)) << text << " " << length;
            EXPECT_EQ(string_passed_over(text, length), whole ? "passed" : whole.error().text) << text << " " << length;
        }
    }
}

TEST(Json, TextCutAnywhereIsAnEarlyEnd) {
    const std::string text = R"({"id":"\ud834\udd1e\n","x":[{"y":-1.5e+3},false,"\u0041"],"count":null,"sizes":[10]})";
    ASSERT_THAT(json::parse<Sample>(text), IsOk());
    for (size_t length = 0; length < text.size(); ++length)
        EXPECT_THAT(json::parse<Sample>(text.substr(0, length)), FailsWith(::testing::StartsWith("EOF"))) << length;
}

// The corpus names what must be accepted y_*, what must be refused n_*, and what may go either way i_*.
TEST(Json, ConformanceCorpus) {
    const char* folder = std::getenv("KVARO_JSON_CORPUS");
    if (!folder)
        GTEST_SKIP() << "KVARO_JSON_CORPUS is not set";
    size_t judged = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename();
        const std::string text = file_content(entry.path());
        const bool is_read = json::parse(text).has_value();
        json::TextSource source(text);
        const bool is_skipped = source.skip() && source.finish();
        for (const size_t length : {1, 2, 3, 5, 64})
            EXPECT_EQ(outcome(json::parse_in_pieces(pieces_of(text, length))), outcome(json::parse(text)))
                << name << " " << length;
        if (name.starts_with("y_") || name.starts_with("n_")) {
            EXPECT_EQ(is_read, name.starts_with("y_")) << name;
            EXPECT_EQ(is_skipped, name.starts_with("y_")) << name;
            ++judged;
        }
    }
    EXPECT_GT(judged, 0U);
}

}  // namespace
}  // namespace kvaro::testing
