#include "google/google_calendar.h"

#include "app/web.h"
#include "google/calendar_records.h"

namespace kvaro {
namespace {

constexpr WebFailureTexts calendar_texts{"Calendar API request failed: {}", "Calendar API error ({}): {}"};
constexpr uint32_t default_max_results = 50;

constexpr auto calendar_fields = "items(id,summary,backgroundColor,foregroundColor,primary,selected)";
constexpr auto event_fields =
    "items(id,summary,description,start,end,location,status,htmlLink,hangoutLink,organizer,"
    "attendees(email,displayName,responseStatus,self,organizer,optional),recurringEventId,conferenceData)";

std::string calendar_api(const App& app) {
    return app.deployment().google_api_base + "/calendar/v3";
}

Result<std::string> events_url(const App& app, std::string_view calendar_id) {
    const auto calendar = TRY(path_segment(calendar_id), calendar_texts.unsent);
    return fmt::format("{}/calendars/{}/events", calendar_api(app), calendar);
}

Result<std::string> event_url(const App& app, std::string_view calendar_id, std::string_view event_id) {
    const auto events = TRY(events_url(app, calendar_id));
    return events + '/' + TRY(path_segment(event_id), calendar_texts.unsent);
}

Result<std::vector<CalendarInfo>> google_calendar_list_calendars(const App& app, std::string_view access_token) {
    const HttpRequest request{
        .url = with_query(calendar_api(app) + "/users/me/calendarList", {{"fields", calendar_fields}}),
        .headers = {bearer(access_token)}};
    auto list =
        TRY(fetch_record<CalendarListResponse>(request, calendar_texts, "Failed to parse calendar list response: {}"));
    std::erase_if(list.items, [](const CalendarInfo& calendar) { return !calendar.selected.value_or(false); });
    return std::move(list.items);
}

Result<std::vector<CalendarEvent>> google_calendar_list_events(const App& app, std::string_view access_token,
                                                               std::string_view calendar_id,
                                                               const std::string& time_min, const std::string& time_max,
                                                               std::optional<uint32_t> max_results) {
    const auto url = TRY(events_url(app, calendar_id));
    const FormFields query{
        {"timeMin", time_min},
        {"timeMax", time_max},
        {"singleEvents", "true"},
        {"orderBy", "startTime"},
        {"maxResults", std::to_string(max_results.value_or(default_max_results))},
        {"fields", event_fields},
    };
    const HttpRequest request{.url = with_query(url, query), .headers = {bearer(access_token)}};
    auto list = TRY(
        fetch_record<CalendarEventsResponse>(request, calendar_texts, "Failed to parse calendar events response: {}"));
    std::erase_if(list.items, [](const CalendarEvent& event) { return event.status == "cancelled"; });
    return std::move(list.items);
}

Result<std::vector<std::string>> google_calendar_get_event_recurrence(const App& app, std::string_view access_token,
                                                                      std::string_view calendar_id,
                                                                      std::string_view event_id) {
    const auto url = TRY(event_url(app, calendar_id, event_id));
    const HttpRequest request{.url = with_query(url, {{"fields", "recurrence"}}), .headers = {bearer(access_token)}};
    auto event =
        TRY(fetch_record<CalendarEventRecurrenceBody>(request, calendar_texts, "Failed to parse event recurrence: {}"));
    return std::move(event.recurrence);
}

Result<void> google_calendar_delete_event(const App& app, std::string_view access_token, std::string_view calendar_id,
                                          std::string_view event_id) {
    const auto url = TRY(event_url(app, calendar_id, event_id));
    TRY(fetch({.method = HttpMethod::Delete, .url = url, .headers = {bearer(access_token)}}, calendar_texts));
    return {};
}

}  // namespace

void add_calendar_commands(Dispatcher& commands) {
    commands.web("google_calendar_list_calendars", google_calendar_list_calendars, {"accessToken"});
    commands.web("google_calendar_list_events", google_calendar_list_events,
                 {"accessToken", "calendarId", "timeMin", "timeMax", "maxResults"});
    commands.web("google_calendar_get_event_recurrence", google_calendar_get_event_recurrence,
                 {"accessToken", "calendarId", "eventId"});
    commands.web("google_calendar_delete_event", google_calendar_delete_event,
                 {"accessToken", "calendarId", "eventId"});
}

}  // namespace kvaro
