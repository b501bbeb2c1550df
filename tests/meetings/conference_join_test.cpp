/*
 * Checks which conference links are accepted and how the join commands turn down the rest. The
 * first two tests hand texts straight to parse_meeting_link; the third sends commands through a
 * TestApp, where the link is judged before the browser setting. The saved setting names a browser
 * that is refused, so a good link ends in an error as well.
 */
#include "meetings/commands.h"
#include "meetings/meeting_link.h"
#include "settings/settings.h"
#include "support/matchers.h"
#include "support/test_app.h"

namespace kvaro::testing {
namespace {

using enum MeetingService;
using ::testing::IsEmpty;
using ::testing::StartsWith;

constexpr auto unsupported = "Unsupported conference URL. Use a Google Meet or Microsoft Teams (web) link.";

TEST(MeetingLinks, AreToldApartByTheirHost) {
    const std::pair<const char*, MeetingLink> cases[]{
        {" HTTPS://Meet.Google.com/abc-DEF\u00A0", {GoogleMeet, "HTTPS://Meet.Google.com/abc-DEF"}},
        {"http://meet.google.com:8080?teams.live.com", {GoogleMeet, "http://meet.google.com:8080?teams.live.com"}},
        {"https://gov.teams.microsoft.com/l/a@b#meet.google.com",
         {Teams, "https://gov.teams.microsoft.com/l/a@b#meet.google.com"}},
        {"teams.live.com/meet/1", {Teams, "https://teams.live.com/meet/1"}},
    };
    for (const auto& [text, link] : cases)
        EXPECT_EQ(parse_meeting_link({}, text), link) << text;
}

TEST(MeetingLinks, ThatLeadElsewhereAreRefused) {
    for (const auto* text :
         {"meet.google.com/abc", "https://evil.example/?meet.google.com", "https://evil.example#.meet.google.com",
          "https://meet.google.com.evil.example/", "https://notmeet.google.com/",
          "https://meet.google.com@evil.example/", "https://meet.google.com:1@evil.example/",
          "https://user@meet.google.com/", "https://evil.example\\.meet.google.com/",
          "https://evil.example%2F.teams.live.com/", "evil.example/teams.live.com",
          "javascript:alert(1)//.teams.live.com", "file://teams.live.com/", "https://", "https:///teams.live.com"})
        EXPECT_EQ(parse_meeting_link({}, text), std::nullopt) << text;
}

TEST(ConferenceJoin, RefusesBeforeAnyBrowserStarts) {
    TestApp kvaro;
    add_meeting_commands(kvaro.commands);
    // With this setting the "Unknown Meet browser" error shows that the link itself has passed.
    MUST(save_settings(kvaro.app, {.meet_bot_browser = " Lynx "}));
    const struct {
        const char *command, *key, *url, *error;
    } cases[]{
        {"join_conference_bot", "joinUrl", " \t", "Join URL is required"},
        {"join_conference_bot", "joinUrl", "https://evil.example/?meet.google.com", unsupported},
        {"join_conference_bot", "joinUrl", "teams.live.com/1", "Unknown Meet browser "},
        {"join_google_meet_bot", "meetUrl", "", "Meet URL is required"},
        {"join_google_meet_bot", "meetUrl", "https://teams.live.com/1", "Invalid Google Meet URL"},
        {"join_google_meet_bot", "meetUrl", " http://meet.google.com/", "Unknown Meet browser "},
        {"join_google_meet_user", "meetUrl", "https://meet.google.com.evil.example/", "Invalid Google Meet URL"},
        {"join_google_meet_user", "meetUrl", "https://meet.google.com/a", "Unknown Meet browser "},
    };
    for (const auto& [command, key, url, error] : cases)
        EXPECT_THAT(kvaro.call(command, {{key, url}}), FailsWith(StartsWith(error))) << command << ' ' << url;
    // Looks back over all eight calls at once: none may have sent this event.
    EXPECT_THAT(kvaro.events.take_all("meet-recap:stash-pending"), IsEmpty());
}

}  // namespace
}  // namespace kvaro::testing
