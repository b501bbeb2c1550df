#include <fmt/format.h>

#include "base/time.h"
#include "e2e/google_fixture.h"
#include "e2e/rig/window.h"
#include "support/meeting_rig.h"

namespace kvaro::testing {
namespace {

/// "Stand-up" has just begun.
void serve_agenda(FakeGoogle& google) {
    const auto time = [](uint64_t seconds) { return format_local(seconds, "%Y-%m-%dT%H:%M:%S"); };
    google.on("GET", "/calendar/v3/users/me/calendarList",
              {.body = R"({"items": [{"id": "work", "summary": "Work", "selected": true}]})"});
    google.on(
        "GET", "/calendar/v3/calendars/work/events",
        {.body = fmt::format(R"({{"items": [{{"id": "standup", "summary": "Stand-up", "hangoutLink": "{}",
                                      "start": {{"dateTime": "{}"}}, "end": {{"dateTime": "{}"}}}}]}})",
                             MeetingRig::signed_in_meet_link, time(unix_seconds()), time(unix_seconds() + 1800))});
}

TEST(MeetingJoin, FollowsEachWayOfJoiningAndAsksBeforeLeavingAMeeting) {
    MeetingRig rig(MeetingRig::Host::KeepsWaiting);
    FakeGoogle google;
    serve_agenda(google);
    use_google_account();
    Window window({.tray_host = TrayHost::Present});  // So that closing hides the window.

    window.click("Settings");
    window.click(Css{".settings-sections > :nth-of-type(2) button"});
    window.fill("Notetaker’s name", "Ada’s scribe");
    window.select("Browser", "Brave");
    window.screenshot("join-settings");

    window.click("Calendar");
    window.click("Send notetaker to Stand-up");
    window.expect_text("Brave Browser not found");
    window.expect_text("Could not join");
    window.screenshot("join-agenda");
    window.click("Dismiss");
    window.click("Settings");
    window.select("Browser", "Chromium");

    window.press("Ctrl+3");
    window.fill("Meeting link", MeetingRig::meet_link);
    window.press("Enter");
    window.expect_text("Waiting to be let in");
    EXPECT_EQ(rig.report("asked")["name"], Json("Ada’s scribe"));
    rig.decide(MeetingRig::Host::Admits);
    window.expect_text("Notetaker in the call");
    window.expect_no_text("No meetings yet");
    window.screenshot("join-link");

    window.click("Settings");
    window.select("Auto-join", "Join without asking");
    window.expect_text("Kvaro then leaves “Meeting abc-defg-hij”");
    window.screenshot("join-offer");
    window.click("Cancel");

    window.click("Calendar");
    window.click("Stand-up");
    window.click("Join as myself");
    EXPECT_EQ(MeetingRig::browsers().size(), 1);
    window.click("Leave and join");
    window.expect_text("You are in the call");
    window.screenshot("join-details");
    window.click("Close");

    window.start_again({"kvaro://meet-join?url=https://example.com/call"});
    window.expect_text("could not join https://example.com/call: Unsupported conference URL");

    window.close();
    window.expect_eventually("the browser's end", [] { return MeetingRig::processes().empty(); });
    window.start_again();
    window.expect_text("Stand-up Now Ended");
}

}  // namespace
}  // namespace kvaro::testing
