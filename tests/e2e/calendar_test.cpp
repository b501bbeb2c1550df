/*
 * Shows the calendar view against a fake Google whose events are dated from today, so that they
 * fall within the view whenever the tests run. `serve_calendars` registers the whole set of
 * answers, and a test registers a path again to change what the next request gets. An absence is
 * mostly checked after another event has appeared, so that a view still loading does not pass for
 * one that hides something.
 */
#include <fmt/format.h>

#include "base/time.h"
#include "e2e/google_fixture.h"
#include "e2e/rig/window.h"

namespace kvaro::testing {
namespace {

const std::string work_events = "/calendar/v3/calendars/work/events";
const std::string home_events = "/calendar/v3/calendars/home/events";

// Counts forward in steps of 86,400 seconds from now and writes the local date: 0 gives today and
// 1 tomorrow.
std::string date_in(uint64_t days) {
    return format_local(unix_seconds() + days * 86'400, "%Y-%m-%d");
}

/// The times have no offset, so the page takes them as local.
void serve_calendars(FakeGoogle& google) {
    // The ids are the path segments in `work_events` and `home_events`, and have to stay equal to
    // them.
    google.on("GET", "/calendar/v3/users/me/calendarList", {.body = R"({"items": [
        {"id": "work", "summary": "Work", "selected": true},
        {"id": "home", "summary": "Home", "selected": true, "backgroundColor": "#e67c3a"}]})"});
    // Doubled braces are literal ones for `fmt`; `{0}` is today and `{1}` tomorrow. The summary
    // and the description hold markup on purpose: the first has to show as plain text, and the
    // second must not run.
    google.on("GET", work_events,
              {.body = fmt::format(R"({{"items": [
        {{"id": "budget", "summary": "Budget <b>talk</b>",
          "start": {{"dateTime": "{0}T00:30:00"}}, "end": {{"dateTime": "{0}T23:45:00"}}}},
        {{"id": "review_1", "summary": "Design review", "location": "Room 4", "recurringEventId": "review",
          "start": {{"dateTime": "{1}T14:00:00"}}, "end": {{"dateTime": "{1}T15:00:00"}},
          "hangoutLink": "https://meet.google.com/abc-defg-hij", "htmlLink": "https://calendar.example/review",
          "description": "Bring sketches.\nAnd questions.<script>window.ran = true</script><iframe></iframe>",
          "organizer": {{"displayName": "Grace"}},
          "attendees": [{{"displayName": "Grace", "responseStatus": "accepted", "organizer": true}},
                        {{"email": "ada@example.com", "responseStatus": "tentative", "self": true}},
                        {{"optional": true}}]}}]}})",
                                   date_in(0), date_in(1))});
    // An all-day event has dates without times, and its end date is exclusive: from day 3 to day 5
    // it covers days 3 and 4.
    google.on("GET", home_events,
              {.body = fmt::format(R"({{"items": [
        {{"id": "trip", "summary": "Trip to Tartu", "start": {{"date": "{}"}}, "end": {{"date": "{}"}}}}]}})",
                                   date_in(3), date_in(5))});
    // An occurrence names its series but holds no rule, so the rule is served under the series'
    // id. `INTERVAL=2;COUNT=6` is what the details show as "Every 2 weeks, 6 times".
    google.on("GET", work_events + "/review", {.body = R"({"recurrence": ["RRULE:FREQ=WEEKLY;INTERVAL=2;COUNT=6"]})"});
}

TEST(CalendarView, ShowsAWeekOfTheChosenCalendarsAndRemembersTheChoice) {
    FakeGoogle google;
    serve_calendars(google);
    use_google_account();
    Window window;
    window.click("Calendar");
    window.expect_text("Budget <b>talk</b>");
    window.expect_text("Trip to Tartu All day");
    window.expect_visible("Join Design review");
    window.screenshot("calendar");

    window.click("Later");
    window.expect_no_text("Design review");
    window.click("Today");
    window.expect_text("Design review");

    window.click("Home");
    window.expect_no_text("Trip to Tartu");
    window.restart();
    window.click("Calendar");
    // Once this event shows, the events have loaded, so the trip's absence below comes from the
    // remembered choice.
    window.expect_text("Design review");
    window.expect_no_text("Trip to Tartu");
}

TEST(CalendarView, ShowsDetailsAndDeletesOneOccurrenceOnceConfirmed) {
    FakeGoogle google;
    serve_calendars(google);
    const std::string occurrence = work_events + "/review_1";
    // Successive requests get successive answers: the first deletion is refused, the second
    // succeeds.
    google.on_each("DELETE", occurrence, {{.status = 403, .body = "Read only"}, {.status = 204}});
    use_google_account();
    Window window({.theme = Theme::Dark});
    window.resize(800, 600);
    window.click("Calendar");
    window.expect_text("Design review");
    window.screenshot("calendar-small");
    window.click("Design review");
    window.expect_text("Every 2 weeks, 6 times");
    // The third guest has no response status and counts as awaiting; "tentative" counts as maybe.
    window.expect_text("3 guests (1 accepted, 1 maybe, 1 awaiting)");
    window.expect_text("Bring sketches. And questions.");
    EXPECT_EQ(window.evaluate("'ran' in window || document.querySelector('iframe') !== null"), Json(false));
    window.screenshot("calendar-details-small");

    window.click("Delete event");
    window.expect_text("Only this occurrence");
    window.click("Cancel");
    window.click("Delete event");
    window.click("Delete");
    window.expect_text("Calendar API error (403): Read only");
    // Exactly one request, from the confirmed deletion: the cancelled dialog before it sent
    // nothing.
    EXPECT_EQ(google.requests(occurrence).size(), 1);
    window.click("Dismiss");

    // The fake does not remove events by itself, so the emptied list has to be in place before the
    // deletion that succeeds.
    google.on("GET", work_events, {.body = "{}"});
    window.click("Delete event");
    window.click("Delete");
    window.expect_text("Event deleted");
    window.expect_no_text("Design review");
}

TEST(CalendarView, AFailingCalendarIsNamedAndHidesNoOther) {
    FakeGoogle google;
    use_google_account();
    Window window;
    // No calendar path is registered yet, so the request for the list of calendars itself fails.
    window.click("Calendar");
    window.expect_text("Calendar API error (404)");

    serve_calendars(google);
    // Replaces the answer that `serve_calendars` has just registered; in the opposite order the
    // failure would be overwritten.
    google.on("GET", home_events, {.status = 503, .body = "Busy"});
    window.click("Try again");
    window.expect_text("Home: Calendar API error (503): Busy");
    window.expect_text("Design review");
    window.screenshot("calendar-failure");

    serve_calendars(google);
    window.click("Try again");
    window.expect_text("Trip to Tartu");
    window.expect_no_text("Busy");
}

}  // namespace
}  // namespace kvaro::testing
