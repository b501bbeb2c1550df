/*
 * Checks the JSON forms of three meeting record types: the first two tests pair each input with
 * the text it is written back as or with the error it gives, and the last writes values built in
 * place.
 */
#include "meetings/records.h"

#include <gtest/gtest.h>

#include "support/record_cases.h"

namespace kvaro {
namespace {

using testing::expect_records;

TEST(MeetingRecords, DebuggerTargets) {
    // A key that the record lacks, such as "attached", is dropped. An array is read by position,
    // and one of 2 elements falls short of 3 fields.
    expect_records<CdpTarget>({
        {R"({"targetId":"i","type":"page","url":"u","attached":true})", R"({"targetId":"i","type":"page","url":"u"})"},
        {R"({"type":"page","url":"u"})", "missing field `targetId`"},
        {R"(["i","page"])", "invalid length 2, expected struct CdpTarget with 3 elements"},
    });
}

TEST(MeetingRecords, SnapshotsAreFalseWhereSilent) {
    // Here a short array is accepted: "[true]" sets "left", and the others stay false.
    expect_records<LifecycleSnapshot>({
        {R"({"inCall":true})", R"({"left":false,"denied":false,"inCall":true})"},
        {"[true]", R"({"left":true,"denied":false,"inCall":false})"},
        {"null", "invalid type: null, expected struct LifecycleSnapshot"},
    });
}

TEST(MeetingRecords, PermissionsAreWrittenAsWords) {
    using enum PermissionStatus;
    EXPECT_EQ(json::to_text(std::vector{Granted, Denied, NotDetermined, Restricted}),
              R"(["granted","denied","notdetermined","restricted"])");
    EXPECT_EQ(json::to_text(MediaPermissions{}), R"({"microphone":"unknown","screen_recording":"unknown"})");
}

}  // namespace
}  // namespace kvaro
