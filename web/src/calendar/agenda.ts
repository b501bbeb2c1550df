import type { CalendarEvent, CalendarInfo, EventDateTime } from "../api";

export interface Calendar extends CalendarInfo {
  /** The account through which it is reached. */
  accountId: string;
}
import { formatDateTime, formatDay, formatTime } from "../lib/time";

/** An event with its calendar, and its times in milliseconds since the Unix epoch. */
export interface AgendaEvent extends CalendarEvent {
  calendar: Calendar;
  title: string;
  allDay: boolean;
  startMs: number;
  /** Exclusive. */
  endMs: number;
}

/** The local midnight some days on. Counted in dates, since not every day has 24 hours. */
export function dayStart(ms: number, daysOn = 0): number {
  const date = new Date(ms);
  return new Date(date.getFullYear(), date.getMonth(), date.getDate() + daysOn).getTime();
}

// A bare date would be read as UTC, which west of Greenwich is the day before.
const toMs = ({ date_time, date }: EventDateTime) => Date.parse(date_time ?? `${date}T00:00`);

export const toAgendaEvent = (event: CalendarEvent, calendar: Calendar): AgendaEvent => ({
  ...event,
  calendar,
  title: event.summary?.trim() || "(No title)",
  allDay: !event.start.date_time,
  startMs: toMs(event.start),
  endMs: toMs(event.end),
});

/** Those that touch the span, the all-day ones first. An event may have no length. */
export const eventsBetween = (events: AgendaEvent[], from: number, to: number) =>
  events
    .filter(({ startMs, endMs }) => startMs < to && (endMs > from || startMs >= from))
    .sort((a, b) => Number(b.allDay) - Number(a.allDay) || a.startMs - b.startMs);

/** The part of an event that falls on one day. */
export function hoursOn(day: number, { startMs, endMs }: AgendaEvent): string {
  const nextDay = dayStart(day, 1);
  if (startMs <= day && endMs >= nextDay) return "All day";
  if (startMs < day) return `Until ${formatTime(endMs)}`;
  if (endMs > nextDay) return `From ${formatTime(startMs)}`;
  return startMs === endMs ? formatTime(startMs) : `${formatTime(startMs)} – ${formatTime(endMs)}`;
}

export function describeTime(event: AgendaEvent): string {
  const { startMs, endMs, allDay } = event;
  const day = dayStart(startMs);
  if (endMs <= dayStart(day, 1)) return `${formatDay(day)}, ${hoursOn(day, event)}`;
  if (allDay) return `${formatDay(day)} – ${formatDay(dayStart(endMs, -1))}`;
  return `${formatDateTime(startMs)} – ${formatDateTime(endMs)}`;
}

export const calendarName = (calendar: Calendar) => calendar.summary || calendar.id;

export const calendarColour = ({ background_color }: Calendar) =>
  background_color?.match(/^#[\da-f]{6}$/i)?.[0] ?? "#4285f4";

export const isDeclined = (event: CalendarEvent) =>
  event.attendees.some((guest) => guest.is_self && guest.response_status === "declined");
