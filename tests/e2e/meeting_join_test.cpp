#include <algorithm>

#include <fmt/format.h>

#include "base/time.h"
#include "e2e/browser_fixture.h"
#include "e2e/google_fixture.h"
#include "e2e/rig/window.h"
#include "platform/files.h"
#include "support/meeting_rig.h"
#include "support/sandbox.h"

namespace kvaro::testing {
namespace {

/// "Stand-up" has just begun.
void serve_agenda(FakeGoogle& google) {
    // The time is local and has no offset.
    const auto time = [](uint64_t seconds) { return format_local(seconds, "%Y-%m-%dT%H:%M:%S"); };
    google.on("GET", "/calendar/v3/users/me/calendarList",
              {.body = R"({"items": [{"id": "work", "summary": "Work", "selected": true}]})"});
    // Doubled braces are fmt's way of writing single ones. The event starts now and lasts 1800
    // seconds, so it is still under way when the test looks at it for the last time.
    google.on(
        "GET", "/calendar/v3/calendars/work/events",
        {.body = fmt::format(R"({{"items": [{{"id": "standup", "summary": "Stand-up", "hangoutLink": "{}",
                                      "start": {{"dateTime": "{}"}}, "end": {{"dateTime": "{}"}}}}]}})",
                             MeetingRig::signed_in_meet_link, time(unix_seconds()), time(unix_seconds() + 1800))});
}

TEST(MeetingJoin, FollowsEachWayOfJoiningAndAsksBeforeLeavingAMeeting) {
    // The host lets nobody in until decide() is called, which holds the "Waiting to be let in"
    // state still long enough to check it.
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
    // Brave is not installed here, so the join fails before any meeting is opened, and the choice
    // of Chromium below makes the next one work.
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
    // The meeting was joined by a bare link and has no title, so the question names it by the code
    // in that link.
    window.expect_text("Kvaro then leaves “Meeting abc-defg-hij”");
    window.screenshot("join-offer");
    window.click("Cancel");

    window.click("Calendar");
    window.click("Stand-up");
    window.click("Join as myself");
    // Still only the notetaker's browser: asking to join as oneself starts nothing until the
    // question is answered.
    EXPECT_EQ(MeetingRig::browsers().size(), 1);
    window.click("Leave and join");
    window.expect_text("You are in the call");
    window.screenshot("join-details");
    window.click("Close");

    // A second start hands its arguments to the running window. An address that is no known
    // meeting is refused with its reason, and no question is asked.
    window.start_again({"kvaro://meet-join?url=https://example.com/call"});
    window.expect_text("could not join https://example.com/call: Unsupported conference URL");

    // With a tray the window is only hidden, yet the meeting's browser has to end.
    window.close();
    window.expect_eventually("the browser's end", [] { return MeetingRig::processes().empty(); });
    window.start_again();
    // "Now" belongs to the event, which is still running, and "Ended" to the join that closing the
    // window stopped.
    window.expect_text("Stand-up Now Ended");
}

/// A join that a link or another start asks for waits for the user, who sees where it goes and what it ends.
TEST(MeetingJoin, FromOutsideWaitsForTheUsersAnswer) {
    MeetingRig rig(MeetingRig::Host::KeepsWaiting);
    Window window;
    window.press("Ctrl+3");
    const auto focused = [&] { return window.evaluate("document.activeElement.textContent"); };

    window.start_again({fmt::format("kvaro://meet-join?url={}", MeetingRig::meet_link)});
    window.expect_text("Join this meeting?");
    window.expect_text(MeetingRig::meet_link, Css{"dialog"});
    // The focus starts on Cancel, so pressing Enter without reading declines the join.
    EXPECT_EQ(focused(), "Cancel");
    window.click("Cancel");
    window.expect_gone(Css{"dialog"});

    window.start_again({"meet", "join", "--url", MeetingRig::meet_link, "--summary", "Planning"});
    window.expect_text("send the notetaker to “Planning”");
    window.screenshot("join-request");
    // Covers both requests so far: the one that was cancelled and the one whose question is still
    // open.
    EXPECT_THAT(MeetingRig::browsers(), ::testing::IsEmpty());
    window.click("Send notetaker");
    window.expect_text("Waiting to be let in");
    EXPECT_EQ(rig.report("asked")["link"], MeetingRig::meet_link);

    const std::string teams = fmt::format("kvaro://meet-join?url={}", MeetingRig::teams_link);
    window.start_again({teams});
    // The title comes from the --summary of the earlier request.
    window.expect_text("Kvaro then leaves “Planning” and ends its recording.");
    EXPECT_EQ(focused(), "Cancel");
    window.screenshot("join-request-replacing");
    window.press("Escape");
    window.expect_gone(Css{"dialog"});
    // Escape counts as Cancel: no second browser was started, and the first one still runs and
    // still waits.
    EXPECT_THAT(MeetingRig::browsers(), ::testing::SizeIs(1));
    EXPECT_THAT(MeetingRig::processes(), ::testing::Contains(MeetingRig::browsers().at(0)));
    window.expect_text("Waiting to be let in");

    // A page loaded again knows nothing of the meeting, but the question still says that it would end.
    window.evaluate("setTimeout(() => location.reload(), 0)");
    // The text goes away only when the page has been loaded anew, so waiting for that keeps the
    // next request from reaching the old page.
    window.expect_no_text("Waiting to be let in");
    window.start_again({teams});
    window.expect_text("Kvaro is in another meeting. It then leaves that one and ends its recording.");
    window.screenshot("join-request-after-reload");
    window.click("Leave and join");
    // Asks for the second "opened" report, as the first belongs to the meeting that was left.
    EXPECT_EQ(rig.report("opened", 2)["link"], MeetingRig::teams_link);
    EXPECT_THAT(MeetingRig::browsers(), ::testing::SizeIs(2));
}

/// The browser that Kvaro starts ends at once, as it does for root without a sandbox, and then the desktop's own either
/// takes the meeting or ends at once too.
TEST(MeetingJoin, ABrowserThatEndsAtOnceIsToldInASentenceWithTheAddressToOpen) {
    // The app finds this program as its browser. Its exit code and its error output together make
    // the sentence in ended.
    install_program("google-chrome", "echo 'Running as root without --no-sandbox is not supported.' >&2; exit 1");
    const std::string link = MeetingRig::meet_link;
    const std::string ended = "It ended with exit code 1: Running as root without --no-sandbox is not supported.";
    for (const bool desktop_ends : {false, true}) {
        SCOPED_TRACE(desktop_ends);
        if (desktop_ends)
            install_program("xdg-open", "echo 'No display to open it on' >&2; exit 4");
        else
            install_browser();
        Window window;
        window.press("Ctrl+3");
        window.fill("Meeting link", link);
        window.click("Join as myself");

        // Keeps the checks to the notice, since the same words could also stand elsewhere on the
        // page.
        const Css toast{".toasts .notice"};
        window.expect_text("The browser closed before Kvaro could reach it.", toast);
        // The browser's own words stay folded away until the summary is clicked further down.
        window.expect_no_text("Running as root", toast);
        window.expect_no_text("was opened in your own browser");
        if (desktop_ends) {
            window.expect_text("Your usual browser could not be started. Open " + link + " in a browser yourself.",
                               toast);
            window.click(Css{".toasts summary"});
            window.expect_text(ended, toast);
            window.expect_text("No display to open it on", toast);
            window.screenshot("join-myself-both-browsers-ended");
        } else {
            window.expect_text("If none opened, open " + link + " yourself.", toast);
            // The opener runs on its own, so the file may not exist yet. Its existence is tested
            // before its content is read.
            window.expect_eventually("the desktop's browser asked", [&] {
                return std::filesystem::exists(home_path("opened")) && file_content(home_path("opened")) == link;
            });
            window.click(Css{".toasts summary"});
            window.expect_text(ended, toast);
            window.screenshot("join-myself-browser-ended");
        }
    }
}

// The page may not know of a join whose browser is still starting, but the question says that it would end.
TEST(MeetingJoin, FromOutsideDuringAStartingJoinAsksAndTakesItsPlace) {
    MeetingRig rig(MeetingRig::Host::KeepsWaiting);
    // Browsers must be held before the join is asked for, or the first could be up before the page
    // is reloaded.
    MeetingRig::hold_browsers_back();
    Window window;
    window.press("Ctrl+3");
    window.fill("Meeting link", MeetingRig::meet_link);
    window.press("Enter");
    // Makes sure that the join has reached its browser before the reload; otherwise the page could
    // go away before it had asked for anything.
    MeetingRig::await_browser_starts(1);
    // The timer lets evaluate() return before the page that it runs in is gone.
    window.evaluate("setTimeout(() => location.reload(), 0)");
    window.expect_text("Welcome to Kvaro");

    window.start_again({fmt::format("kvaro://meet-join?url={}", MeetingRig::teams_link)});
    window.expect_text("Kvaro is in another meeting. It then leaves that one and ends its recording.");
    window.screenshot("join-request-while-starting");
    window.click("Leave and join");
    // The second start comes while the first is still held, so replacing a join must not wait for
    // the earlier browser to come up.
    MeetingRig::await_browser_starts(2);
    MeetingRig::let_browsers_start();
    // The first meeting must not be the one that asks to be let in. The address that was opened
    // may go on after the link, so only its beginning is compared.
    EXPECT_THAT(rig.report("asked")["link"].string_or(""), ::testing::StartsWith(MeetingRig::teams_link));
    window.press("Ctrl+3");
    window.expect_text("Waiting to be let in");
    window.screenshot("join-while-starting-replaced");
    // Two browsers were started, and exactly one of them may still be among the running processes.
    window.expect_eventually("the first browser's end", [] {
        const auto running = MeetingRig::processes();
        return std::ranges::count_if(MeetingRig::browsers(), [&](int browser) {
                   return std::ranges::find(running, browser) != running.end();
               }) == 1;
    });
}

TEST(MeetingJoin, TheWindowAnswersAtOnceWhileAMeetingIsBeingLeft) {
    MeetingRig rig;
    // The user's own browser, asked to close, takes the second that it is given, and says when it was asked.
    const std::string asked_to_close = sandbox_path("asked-to-close");
    // The browser runs in the background so that the shell can act on the interrupt. The signal
    // ends the first wait and runs the trap, which creates the file; the second wait then keeps
    // the script alive until the browser itself has ended.
    install_program("google-chrome", fmt::format(R"('{}' "$@" &
trap 'echo >"{}"' INT
wait; wait)",
                                                 sandbox_path("bin/chromium"), asked_to_close));
    Window window;
    MUST(window.invoke("join_google_meet_user", {{"meetUrl", MeetingRig::signed_in_meet_link}}));
    // Waits until the user's browser has got as far as asking, so that there is a meeting to
    // leave.
    rig.report("asked");

    const std::string join = R"(__KVARO__.core.invoke("join_conference_bot", { joinUrl: args[0] }).catch(() => {}))";
    // void drops the promise, so evaluate() returns at once instead of waiting for the join to
    // finish.
    window.evaluate("void " + join, {MeetingRig::meet_link});
    window.expect_eventually("the first meeting being left", [&] { return platform::exists(asked_to_close); });
    // Asks for the join once more without awaiting it and then times a small command sent right
    // behind it. If leaving the meeting held commands up, the write would take as long as the
    // browser takes to close.
    const Json took = window.evaluate(fmt::format(R"((async () => {{
      const start = performance.now();
      {};
      await __KVARO__.core.invoke("write_file", {{ path: args[1], content: "Note" }});
      return performance.now() - start;
    }})())",
                                                  join),
                                      {MeetingRig::meet_link, sandbox_path("note.md")});
    // Both numbers are milliseconds. A result that is no number counts as 1e9 and fails.
    EXPECT_LT(took.as_double().value_or(1e9), 100);
    EXPECT_EQ(file_content("note.md"), "Note");
}

}  // namespace
}  // namespace kvaro::testing
