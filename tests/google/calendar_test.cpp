/*
 * Calls the calendar commands by name in a fresh app, lets a fake server answer, and compares both
 * the reply and the recorded request. The fixture sets the server's answer first, then a free
 * function fills in default arguments and makes the call. One server lives as long as one test and
 * keeps its requests, so later calls are found by position. Commands are described as data, which
 * lets the failure tests loop over them with one set of expectations.
 */
#include "google/google_calendar.h"
#include "support/fake_server.h"
#include "support/matchers.h"
#include "support/test_app.h"

namespace kvaro::testing {
namespace {

using ::testing::IsEmpty;
using ::testing::StartsWith;
using Response = FakeServer::Response;

struct Command {
    std::string name;
    std::string method;
    /// Empty for the command that reads no body.
    std::string parse_text;
};

const Command list_calendars{"google_calendar_list_calendars", "GET", "Failed to parse calendar list response"};
const Command list_events{"google_calendar_list_events", "GET", "Failed to parse calendar events response"};
const Command get_recurrence{"google_calendar_get_event_recurrence", "GET", "Failed to parse event recurrence"};
const Command delete_event{"google_calendar_delete_event", "DELETE", ""};

// Entries already in arguments win, because insert keeps an existing key, so a test overrides a
// default simply by passing it. The default ids and times hold characters that need escaping in a
// URL.
Reply call_at(const std::string& base, const Command& command, Json::Object arguments = {}) {
    TestApp app({.google_api_base = base});
    add_calendar_commands(app.commands);
    arguments.insert({{"accessToken", "token"},
                      {"calendarId", "a#b@c.org"},
                      {"eventId", "e/1 ~"},
                      {"timeMin", "2025-01-01T00:00:00+01:00"},
                      {"timeMax", "* ~%20"}});
    return app.call(command.name, std::move(arguments));
}

class Calendar : public ::testing::Test {
protected:
    // The route matches any path, so a wrong target is not turned away here; expect_request has to
    // catch it.
    Reply call(const Command& command, Response answer, Json::Object arguments = {}) {
        server.on(command.method, "*", std::move(answer));
        return call_at(server.url(), command, std::move(arguments));
    }

    // Looks at the first request of the test only. The header list must match in full, in any
    // order, so an additional header fails too.
    void expect_request(const std::string& line) const {
        const auto request = server.requests().at(0);
        const FakeServer::Headers headers{
            {"Host", fmt::format("127.0.0.1:{}", server.port())}, {"Accept", "*/*"}, {"Authorization", "Bearer token"}};
        EXPECT_EQ(request.method + ' ' + request.target, line);
        EXPECT_THAT(request.headers, ::testing::UnorderedElementsAreArray(headers));
    }

    FakeServer server;
};

TEST_F(Calendar, ListsTheSelectedCalendars) {
    // Only "a" is kept: "b" has no selected field and "c" has it false. Fields the server left out
    // come back as null.
    const auto* body = R"({"items":[{"id":"a","selected":true,"backgroundColor":"#fff"},
                                    {"id":"b","primary":true},{"id":"c","selected":false}]})";
    EXPECT_THAT(call(list_calendars, {.body = body}),
                IsOkWith(R"([{"id":"a","summary":null,"background_color":"#fff","foreground_color":null,)"
                         R"("primary":null,"selected":true}])"));
    expect_request(
        "GET /calendar/v3/users/me/calendarList"
        "?fields=items%28id%2Csummary%2CbackgroundColor%2CforegroundColor%2Cprimary%2Cselected%29");
}

TEST_F(Calendar, ListsTheEventsThatAreNotCancelled) {
    // The status is compared with case: "cancelled" is dropped, while "Cancelled" and an event
    // without a status stay, giving "bc".
    const auto* body = R"({"items":[{"id":"a","start":{},"end":{},"status":"cancelled"},
                                    {"id":"b","start":{},"end":{},"status":"Cancelled"},
                                    {"id":"c","start":{},"end":{}}]})";
    std::string ids;
    for (const auto& event : MUST(json::parse<Json::Array>(MUST(call(list_events, {.body = body})))))
        ids += event["id"].string_or("?");
    EXPECT_EQ(ids, "bc");
    expect_request(
        "GET /calendar/v3/calendars/a%23b%40c.org/events?timeMin=2025-01-01T00%3A00%3A00%2B01%3A00&timeMax=*+%7E%2520"
        "&singleEvents=true&orderBy=startTime&maxResults=50&fields=items%28id%2Csummary%2Cdescription%2Cstart%2Cend"
        "%2Clocation%2Cstatus%2ChtmlLink%2ChangoutLink%2Corganizer%2Cattendees%28email%2CdisplayName"
        "%2CresponseStatus%2Cself%2Corganizer%2Coptional%29%2CrecurringEventId%2CconferenceData%29");

    // A limit of 0 must be sent as 0 and not be replaced by the default of 50. This is the second
    // request, hence index 1.
    EXPECT_THAT(call(list_events, {.body = "{}"}, {{"maxResults", 0}}), IsOkWith("[]"));
    EXPECT_EQ(server.requests().at(1).query("maxResults"), "0");
}

TEST_F(Calendar, ReadsRecurrenceRules) {
    EXPECT_THAT(call(get_recurrence, {.body = R"({"recurrence":["RRULE:b","EXDATE:a"]})"}),
                IsOkWith(R"(["RRULE:b","EXDATE:a"])"));
    // Path and query are escaped differently: in the path a space becomes %20 and ~ stays, while
    // in the query above they become + and %7E.
    expect_request("GET /calendar/v3/calendars/a%23b%40c.org/events/e%2F1%20~?fields=recurrence");
}

TEST_F(Calendar, DeletesWithoutWaitingForABody) {
    EXPECT_THAT(call(delete_event, {.status = 204}), IsOkWith("null"));
    expect_request("DELETE /calendar/v3/calendars/a%23b%40c.org/events/e%2F1%20~");
    // The body never finishes here, so the call can only succeed if it doesn't wait for one.
    EXPECT_THAT(call(delete_event, {.ending = FakeServer::Ending::Stall}), IsOkWith("null"));
}

TEST_F(Calendar, SendsNoIdThatChangesThePathAndNoBrokenToken) {
    const auto invalid = FailsWith("Calendar API request failed: invalid id");
    // An empty or dot segment would make the URL name another resource. list_events takes no event
    // id, so it is left out of the second loop.
    for (const auto* id : {"", ".", ".."}) {
        for (const auto& command : {list_events, get_recurrence, delete_event})
            EXPECT_THAT(call(command, {}, {{"calendarId", id}}), invalid) << command.name;
        for (const auto& command : {get_recurrence, delete_event})
            EXPECT_THAT(call(command, {}, {{"eventId", id}}), invalid) << command.name;
    }
    // A header value can't hold a line break, so the request fails while it is being built.
    EXPECT_THAT(call(delete_event, {}, {{"accessToken", "a\nb"}}),
                FailsWith(StartsWith("Calendar API request failed: builder error")));
    EXPECT_THAT(server.requests(), IsEmpty());
}

TEST_F(Calendar, WordsEachKindOfFailure) {
    constexpr auto cut_short = FakeServer::Ending::CutShort;
    for (const auto& command : {list_calendars, list_events, get_recurrence, delete_event}) {
        SCOPED_TRACE(command.name);
        EXPECT_THAT(call_at(server.refusing_url(), command),
                    FailsWith(StartsWith("Calendar API request failed: error sending request")));
        EXPECT_THAT(call(command, {.status = 410, .body = "{gone}"}), FailsWith("Calendar API error (410): {gone}"));
        // When the error body breaks off, the status is still reported and the partial "half" is
        // dropped.
        EXPECT_THAT(call(command, {.status = 500, .body = "half", .ending = cut_short}),
                    FailsWith("Calendar API error (500): "));
        if (command.parse_text.empty())
            continue;
        // Three ways to be unreadable: valid JSON in a broken transfer, no JSON at all, and valid
        // JSON followed by other text.
        for (const auto& answer : {Response{.body = "{}", .ending = cut_short}, {.body = "<html>"}, {.body = "{} x"}})
            EXPECT_THAT(call(command, answer),
                        FailsWith(StartsWith(command.parse_text + ": error decoding response body")));
    }
}

}  // namespace
}  // namespace kvaro::testing
