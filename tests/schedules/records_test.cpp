#include "schedules/records.h"

#include <gtest/gtest.h>

#include "support/record_cases.h"

namespace kvaro {
namespace {

using testing::expect_records;

TEST(ScheduleRecords, Schedules) {
    expect_records<Schedule>({
        {R"({"id":"i","name":"n","description":"d","cronExpression":"0 9 * * *","humanReadable":"h",)"
         R"("enabled":true,"created":"c","lastRun":null,"nextRun":null})"},
        {R"(["i","n","d","0 9 * * *","h",true,"c"])", "invalid length 7, expected struct Schedule with 10 elements"},
    });
}

TEST(ScheduleRecords, Runs) {
    expect_records<ScheduleRun>({
        {R"({"id":"i","scheduleId":"s","startedAt":"a","endedAt":"b","exitCode":-1,"stdout":"o","stderr":"e",)"
         R"("status":"failed"})"},
        {R"({"exitCode":2147483648})", "invalid value: integer `2147483648`, expected i32"},
        {R"(["i","s","a","b",0,"o","e"])", "invalid length 7, expected struct ScheduleRun with 8 elements"},
    });
}

}  // namespace
}  // namespace kvaro
