#include <gtest/gtest.h>

#include "google/auth_records.h"
#include "google/calendar_records.h"
#include "google/drive_records.h"
#include "support/record_cases.h"

namespace kvaro {
namespace {

using testing::expect_records;

TEST(CalendarRecords, EventsArriveInCamelCaseAndLeaveInSnakeCase) {
    expect_records<CalendarEvent>({
        {R"({"id":"i","summary":"s","description":"d","start":{"dateTime":"t"},"end":{"date":"e"},"location":"l",)"
         R"("status":"ok","htmlLink":"h","hangoutLink":"g","organizer":{"email":"e","displayName":"n",)"
         R"("responseStatus":"r","self":true,"organizer":false,"optional":true},)"
         R"("conferenceData":{"entryPoints":[{"entryPointType":"video","uri":"u"}]},"recurrence":["r"],)"
         R"("reminders":{"useDefault":false,"overrides":[{"method":"m","minutes":-5}]},"recurringEventId":"p"})",
         R"({"id":"i","summary":"s","description":"d","start":{"date_time":"t","date":null},)"
         R"("end":{"date_time":null,"date":"e"},"location":"l","status":"ok","html_link":"h","hangout_link":"g",)"
         R"("organizer":{"email":"e","display_name":"n","response_status":"r","is_self":true,"organizer":false,)"
         R"("optional":true},"attendees":[],"conference_data":{"entry_points":[{"entry_point_type":"video",)"
         R"("uri":"u","label":null}]},"recurrence":["r"],"reminders":{"use_default":false,)"
         R"("overrides":[{"method":"m","minutes":-5}]},"recurring_event_id":"p"})"},
        {R"({"id":"i","end":{}})", "missing field `start`"},
        {R"(["i",null,null,{},{},null,null,null,null,null])",
         "invalid length 11, expected struct CalendarEvent with 15 elements"},
        {R"(["i",null,null,{},{},null,null,null,null,null,[],null])",
         "invalid length 13, expected struct CalendarEvent with 15 elements"},
    });
}

TEST(CalendarRecords, PartsOfAnEventThatAnArrayMayDrop) {
    expect_records<CalendarAttendee>({
        {"[null,null,null,null,null]",
         R"({"email":null,"display_name":null,"response_status":null,"is_self":null,"organizer":null,)"
         R"("optional":null})"},
        {"[null,null,null,null]", "invalid length 4, expected struct CalendarAttendee with 6 elements"},
    });
    expect_records<EventReminders>({
        {"[true]", R"({"use_default":true,"overrides":[]})"},
        {"[]", "invalid length 0, expected struct EventReminders with 2 elements"},
    });
    expect_records<ConferenceData>({
        {"[]", R"({"entry_points":[]})"},
    });
}

TEST(CalendarRecords, Answers) {
    expect_records<CalendarListResponse>({
        {"{}", R"({"items":[]})"},
        {R"({"items":[{"id":"i","backgroundColor":"b","foregroundColor":"f","primary":true}]})",
         R"({"items":[{"id":"i","summary":null,"background_color":"b","foreground_color":"f","primary":true,)"
         R"("selected":null}]})"},
        {R"({"items":[["i"]]})", "invalid length 1, expected struct CalendarInfo with 6 elements"},
    });
    expect_records<CalendarEventsResponse>({
        {"{}", R"({"items":[]})"},
        {R"({"items":[{}]})", "missing field `id`"},
    });
    expect_records<CalendarEventRecurrenceBody>({
        {R"({"id":"i"})", R"({"recurrence":[]})"},
    });
}

TEST(DriveRecords, PagesAndEntries) {
    expect_records<DriveListResponse>({
        {R"({"drives":[{"id":"i","name":"n"}],"nextPageToken":"t"})"},
        {"[]", "invalid length 1, expected struct DriveListResponse with 2 elements"},
    });
    expect_records<DriveFileListResponse>({
        {R"({"files":[{"id":"i","name":"n","mimeType":"m","fileExtension":"md"}],"nextPageToken":"t"})"},
        {"[]", "invalid length 1, expected struct DriveFileListResponse with 2 elements"},
        {R"({"files":[{"id":"i","name":"n"}]})", "missing field `mimeType`"},
    });
    EXPECT_EQ(json::to_text(DriveEntry{"i", "n", "m", false, std::nullopt}),
              R"({"id":"i","name":"n","mime_type":"m","is_folder":false,"children":null})");
}

TEST(GoogleAuthRecords, TokensAndVerdicts) {
    expect_records<GoogleTokenResponse>({
        {R"({"access_token":"a","refresh_token":"r","expires_in":3599})"},
        {R"({"refresh_token":"r"})", "missing field `access_token`"},
        {R"(["a","r"])", "invalid length 2, expected struct GoogleTokenResponse with 3 elements"},
    });
    EXPECT_EQ(json::to_text(OAuthTokenTestResult{false, 401, "m", std::nullopt}),
              R"({"success":false,"status_code":401,"message":"m","email":null})");
}

}  // namespace
}  // namespace kvaro
