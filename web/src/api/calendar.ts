import { invoke } from "./bridge";

export interface CalendarInfo {
  id: string;
  summary: string | null;
  background_color: string | null;
  primary: boolean | null;
}

/** A timed event has `date_time`, an all-day event `date`. */
export interface EventDateTime {
  date_time: string | null;
  date: string | null;
}

export interface CalendarAttendee {
  email: string | null;
  display_name: string | null;
  response_status: string | null;
  is_self: boolean | null;
  organizer: boolean | null;
  optional: boolean | null;
}

export interface ConferenceEntryPoint {
  entry_point_type: string | null;
  uri: string | null;
  label: string | null;
}

/** Whoever sends an invitation chooses its texts and links. */
export interface CalendarEvent {
  id: string;
  summary: string | null;
  description: string | null;
  start: EventDateTime;
  /** Exclusive, also when it is a date. */
  end: EventDateTime;
  location: string | null;
  html_link: string | null;
  hangout_link: string | null;
  organizer: CalendarAttendee | null;
  attendees: CalendarAttendee[];
  conference_data: { entry_points: ConferenceEntryPoint[] } | null;
  recurring_event_id: string | null;
}

export const listCalendars = (accessToken: string) =>
  invoke<CalendarInfo[]>("google_calendar_list_calendars", { accessToken });

/** The bounds are RFC 3339 times. A series comes as its single occurrences. */
export const listEvents = (
  accessToken: string,
  calendarId: string,
  range: { timeMin: string; timeMax: string; maxResults: number },
) => invoke<CalendarEvent[]>("google_calendar_list_events", { accessToken, calendarId, ...range });

export const getEventRecurrence = (accessToken: string, calendarId: string, eventId: string) =>
  invoke<string[]>("google_calendar_get_event_recurrence", { accessToken, calendarId, eventId });

export const deleteEvent = (accessToken: string, calendarId: string, eventId: string) =>
  invoke("google_calendar_delete_event", { accessToken, calendarId, eventId });
