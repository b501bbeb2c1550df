/*
 * Checks that schedules and runs are read from JSON with exact error texts, and that a run read in
 * pieces comes out as one parsed whole. The whole parse is the reference: its two streams are cut
 * with bound_output, because the reader in pieces returns them cut, and both results are then
 * turned into text and compared.
 */
#include "schedules/records.h"

#include <gtest/gtest.h>

#include "base/bounded_output.h"
#include "schedules/schedule_store.h"
#include "support/record_cases.h"
#include "support/text_pieces.h"

namespace kvaro {
namespace {

using testing::expect_records;

TEST(ScheduleRecords, Schedules) {
    // The object has nine members where the struct counts ten, so one may be absent. An array has
    // no names to match values by, and is refused when it is short.
    expect_records<Schedule>({
        {R"({"id":"i","name":"n","description":"d","cronExpression":"0 9 * * *","humanReadable":"h",)"
         R"("enabled":true,"created":"c","lastRun":null,"nextRun":null})"},
        {R"(["i","n","d","0 9 * * *","h",true,"c"])", "invalid length 7, expected struct Schedule with 10 elements"},
    });
}

TEST(ScheduleRecords, Runs) {
    // 2147483648 is one above the largest signed 32-bit value, and is refused for its range
    // although other members are missing as well.
    expect_records<ScheduleRun>({
        {R"({"id":"i","scheduleId":"s","startedAt":"a","endedAt":"b","exitCode":-1,"stdout":"o","stderr":"e",)"
         R"("status":"failed"})"},
        {R"({"exitCode":2147483648})", "invalid value: integer `2147483648`, expected i32"},
        {R"(["i","s","a","b",0,"o","e"])", "invalid length 7, expected struct ScheduleRun with 8 elements"},
    });
}

// Reduces a record or an error to one text, so a single comparison covers both and the error
// messages have to agree too.
std::string outcome(const Result<ScheduleRun>& run) {
    return run ? json::to_text(*run) : run.error().text;
}

TEST(ScheduleRecords, ARunReadInPiecesIsReadAsWhole) {
    const std::string_view rest = R"("scheduleId":"s","startedAt":"a","endedAt":"b","exitCode":-1,"stderr":"e")";
    // Doubled braces are literal ones in fmt, so the members given come first, then a comma and
    // `rest`, all within one pair of braces.
    const auto record = [&](std::string_view members) { return fmt::format("{{{},{}}}", members, rest); };
    const std::string good = record(R"("id":"i","stdout":"o","status":"failed")");
    const std::vector<std::pair<std::string, bool>> cases = {
        {record(R"("id":"i","stdout":"o\n\u00e9\ud834\udd1e","status":"failed")"), true},
        {record(R"("id":"i","std\u006fut":"o","status":"failed","x":{"y":[1,{"z":"\ud800"}]})"), true},
        {"\n " +
             record(R"("id" : "i",)"
                    "\n"
                    R"("stdout":"\"é€\"","status":"failed")") +
             " \n",
         true},
        {record(R"("id":"i","stdout":"o")"), false},
        {record(R"("id":"i","stdout":"o","status":"failed","exitCode":"7")"), false},
        {good.substr(0, good.size() - 1) + ",}", false},
        {record("\"id\":\"i\",\"stdout\":\"a\tb\",\"status\":\"failed\""), false},
        {record("\"id\":\"i\",\"stdout\":\"a\xE2\x82\",\"status\":\"failed\""), false},
        {record(R"("id":"i","stdout":"\ud800","status":"failed")"), false},
        {record(R"("id":"i","stdout":"\udc00x","status":"failed")"), false},
        {record(R"("id":"\ud800","stdout":"o","status":"failed")"), false},
        {record(R"("id":"i","stdout":"o","stdout":"p","status":"failed")"), false},
        {record(R"("id":"i","stdout":7,"status":"failed")"), false},
        {good + "}", false},
        {good.substr(0, 60), false},
    };
    for (const auto& [text, is_well_formed] : cases) {
        auto whole = json::parse<ScheduleRun>(text);
        EXPECT_EQ(whole.has_value(), is_well_formed) << text;
        if (whole) {
            for (std::string* stream : {&whole->standard_output, &whole->standard_error})
                *stream = bound_output(*stream, longest_output_line, kept_output_half);
        }
        // The length of the pieces must not show in the result, whether that is a record or an
        // error.
        for (const size_t length : testing::piece_lengths(text))
            EXPECT_EQ(outcome(read_schedule_run_in_pieces(testing::pieces_of(text, length))), outcome(whole))
                << text << " " << length;
    }
}

}  // namespace
}  // namespace kvaro
