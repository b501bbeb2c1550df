#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/field.h"

// These arrive from Google under camelCase keys and go on to the page under snake_case ones.

namespace kvaro {

/// A timed event has `date_time`, an all-day event `date`.
struct EventDateTime {
    std::optional<std::string> date_time;
    std::optional<std::string> date;

    static constexpr std::string_view record_name = "EventDateTime";
    static constexpr auto fields() {
        return std::tuple{
            Field{"date_time", &EventDateTime::date_time}.read_as("dateTime"),
            Field{"date", &EventDateTime::date},
        };
    }
};

/// A guest or the organiser.
struct CalendarAttendee {
    std::optional<std::string> email;
    std::optional<std::string> display_name;
    std::optional<std::string> response_status;
    std::optional<bool> is_self;
    std::optional<bool> organizer;
    std::optional<bool> optional;

    static constexpr std::string_view record_name = "CalendarAttendee";
    static constexpr auto fields() {
        return std::tuple{
            Field{"email", &CalendarAttendee::email},
            Field{"display_name", &CalendarAttendee::display_name}.read_as("displayName"),
            Field{"response_status", &CalendarAttendee::response_status}.read_as("responseStatus"),
            Field{"is_self", &CalendarAttendee::is_self}.read_as("self"),
            Field{"organizer", &CalendarAttendee::organizer},
            Field{"optional", &CalendarAttendee::optional, Defaulted},
        };
    }
};

struct ReminderOverride {
    std::optional<std::string> method;
    /// Before the start.
    std::optional<int32_t> minutes;

    static constexpr std::string_view record_name = "ReminderOverride";
    static constexpr auto fields() {
        return std::tuple{Field{"method", &ReminderOverride::method}, Field{"minutes", &ReminderOverride::minutes}};
    }
};

struct EventReminders {
    std::optional<bool> use_default;
    std::vector<ReminderOverride> overrides;

    static constexpr std::string_view record_name = "EventReminders";
    static constexpr auto fields() {
        return std::tuple{
            Field{"use_default", &EventReminders::use_default}.read_as("useDefault"),
            Field{"overrides", &EventReminders::overrides, Defaulted},
        };
    }
};

struct ConferenceEntryPoint {
    std::optional<std::string> entry_point_type;
    std::optional<std::string> uri;
    std::optional<std::string> label;

    static constexpr std::string_view record_name = "ConferenceEntryPoint";
    static constexpr auto fields() {
        return std::tuple{
            Field{"entry_point_type", &ConferenceEntryPoint::entry_point_type}.read_as("entryPointType"),
            Field{"uri", &ConferenceEntryPoint::uri},
            Field{"label", &ConferenceEntryPoint::label},
        };
    }
};

struct ConferenceData {
    std::vector<ConferenceEntryPoint> entry_points;

    static constexpr std::string_view record_name = "ConferenceData";
    static constexpr auto fields() {
        return std::tuple{Field{"entry_points", &ConferenceData::entry_points, Defaulted}.read_as("entryPoints")};
    }
};

struct CalendarEvent {
    std::string id;
    std::optional<std::string> summary;
    std::optional<std::string> description;
    EventDateTime start;
    EventDateTime end;
    std::optional<std::string> location;
    std::optional<std::string> status;
    std::optional<std::string> html_link;
    /// The Google Meet address.
    std::optional<std::string> hangout_link;
    std::optional<CalendarAttendee> organizer;
    std::vector<CalendarAttendee> attendees;
    std::optional<ConferenceData> conference_data;
    std::vector<std::string> recurrence;
    std::optional<EventReminders> reminders;
    /// The series that this occurrence belongs to.
    std::optional<std::string> recurring_event_id;

    static constexpr std::string_view record_name = "CalendarEvent";
    static constexpr auto fields() {
        return std::tuple{
            Field{"id", &CalendarEvent::id},
            Field{"summary", &CalendarEvent::summary},
            Field{"description", &CalendarEvent::description},
            Field{"start", &CalendarEvent::start},
            Field{"end", &CalendarEvent::end},
            Field{"location", &CalendarEvent::location},
            Field{"status", &CalendarEvent::status},
            Field{"html_link", &CalendarEvent::html_link}.read_as("htmlLink"),
            Field{"hangout_link", &CalendarEvent::hangout_link}.read_as("hangoutLink"),
            Field{"organizer", &CalendarEvent::organizer},
            Field{"attendees", &CalendarEvent::attendees, Defaulted},
            Field{"conference_data", &CalendarEvent::conference_data}.read_as("conferenceData"),
            Field{"recurrence", &CalendarEvent::recurrence, Defaulted},
            Field{"reminders", &CalendarEvent::reminders},
            Field{"recurring_event_id", &CalendarEvent::recurring_event_id}.read_as("recurringEventId"),
        };
    }
};

struct CalendarInfo {
    std::string id;
    std::optional<std::string> summary;
    std::optional<std::string> background_color;
    std::optional<std::string> foreground_color;
    std::optional<bool> primary;
    std::optional<bool> selected;

    static constexpr std::string_view record_name = "CalendarInfo";
    static constexpr auto fields() {
        return std::tuple{
            Field{"id", &CalendarInfo::id},
            Field{"summary", &CalendarInfo::summary},
            Field{"background_color", &CalendarInfo::background_color}.read_as("backgroundColor"),
            Field{"foreground_color", &CalendarInfo::foreground_color}.read_as("foregroundColor"),
            Field{"primary", &CalendarInfo::primary},
            Field{"selected", &CalendarInfo::selected},
        };
    }
};

struct CalendarListResponse {
    std::vector<CalendarInfo> items;

    static constexpr std::string_view record_name = "CalendarListResponse";
    static constexpr auto fields() { return std::tuple{Field{"items", &CalendarListResponse::items, Defaulted}}; }
};

struct CalendarEventsResponse {
    std::vector<CalendarEvent> items;

    static constexpr std::string_view record_name = "CalendarEventsResponse";
    static constexpr auto fields() { return std::tuple{Field{"items", &CalendarEventsResponse::items, Defaulted}}; }
};

/// An event, read only for its recurrence rules.
struct CalendarEventRecurrenceBody {
    std::vector<std::string> recurrence;

    static constexpr std::string_view record_name = "CalendarEventRecurrenceBody";
    static constexpr auto fields() {
        return std::tuple{Field{"recurrence", &CalendarEventRecurrenceBody::recurrence, Defaulted}};
    }
};

}  // namespace kvaro
