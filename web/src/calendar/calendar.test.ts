import { describe, expect, test, vi } from "vitest";
import type { CalendarEvent } from "../api";
import { formatDay } from "../lib/time";
import { dayStart, describeTime, eventsBetween, hoursOn, toAgendaEvent, type Calendar } from "./agenda";
import { joinUrl, meetingLink } from "./links";
import { describeRecurrence } from "./recurrence";

const moment = (text: string) =>
  text.includes("T") ? { date_time: text, date: null } : { date_time: null, date: text };
const lasting = (start: string, end: string) =>
  toAgendaEvent({ start: moment(start), end: moment(end) } as CalendarEvent, {} as Calendar);

// In Santiago the clocks skip the midnight that begins 7 September 2025.
describe.each(["Pacific/Kiritimati", "Europe/London", "America/Santiago", "Pacific/Pago_Pago"])("in %s", (zone) => {
  test.each([
    ["2025-09-06", "2025-09-07", { 6: /^All day$/ }],
    ["2025-09-06", "2025-09-09", { 6: /^All day$/, 7: /^All day$/, 8: /^All day$/ }],
    ["2025-09-06T22:00", "2025-09-08T09:00", { 6: /^From /, 7: /^All day$/, 8: /^Until / }],
    ["2025-09-08T23:00", "2025-09-09T00:00", { 8: / – / }],
    ["2025-09-08T00:00", "2025-09-08T00:00", { 8: /^\d[^–]*$/ }],
  ])("%s to %s falls on its own days", (start, end, expected) => {
    vi.stubEnv("TZ", zone);
    const days = [0, 1, 2, 3, 4].map((index) => dayStart(Date.parse("2025-09-05T12:00"), index));
    const shown = days.flatMap((day) =>
      eventsBetween([lasting(start, end)], day, dayStart(day, 1)).map((event) => [
        new Date(day).getDate(),
        hoursOn(day, event),
      ]),
    );
    expect(shown).toEqual(Object.entries(expected).map(([day, hours]) => [Number(day), expect.stringMatching(hours)]));
  });
});

test("an all-day event is described up to its last day, and comes before timed ones", () => {
  const trip = lasting("2025-09-06", "2025-09-09");
  const night = lasting("2025-09-05T22:00", "2025-09-06T08:00");
  expect(describeTime(trip)).toBe(`${formatDay("2025-09-06T12:00")} – ${formatDay("2025-09-08T12:00")}`);
  expect(eventsBetween([night, trip], trip.startMs, trip.endMs)).toEqual([trip, night]);
});

const meet = "https://meet.google.com/abc-defg-hij";
const teams = "https://teams.microsoft.com/l/meetup-join/19%3a1?a=1&b=2";
const other = "https://calls.example/1";
const video = (uri: string) => ({
  conference_data: { entry_points: [{ entry_point_type: "video", uri, label: null }] },
});

test.each<[Partial<CalendarEvent>, string?, string?]>([
  [{ hangout_link: meet, ...video(teams) }, "meet", meet],
  [video(teams), "teams", teams],
  [video(other), undefined, other],
  [{ location: `Room 2 (${meet}).` }, "meet", meet],
  [
    { description: `<https://teams.microsoft.com/meetingOptions/1> <a href="${teams.replace("&", "&amp;")}">` },
    "teams",
    teams,
  ],
  [{ description: `https://evil.example/?${meet} https://meet.google.com@evil.example/abc-defg-hij` }],
  [{ hangout_link: "javascript:alert(1)", ...video("file:///etc/passwd") }],
])("finds the meeting of %j", (fields, service, url) => {
  expect(meetingLink(fields as CalendarEvent)).toEqual(service && { service, url });
  expect(joinUrl(fields as CalendarEvent)).toBe(url);
});

test.each([
  ["FREQ=DAILY;COUNT=5", /^Every day, 5 times$/],
  ["FREQ=WEEKLY;WKST=SU;BYDAY=MO,TU,WE,TH,FR", /^Every weekday$/],
  ["FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE,FR", /^Every 2 weeks on Monday, Wednesday and Friday$/],
  ["FREQ=MONTHLY;BYDAY=-1FR", /^Every month on the last Friday$/],
  ["FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=15", /^Every year on day 15 in March$/],
  ["FREQ=WEEKLY;UNTIL=20251219", /^Every week, until .*19/],
  ["FREQ=WEEKLY;UNTIL=20251220T045959Z", /^Every week, until .*19/],
  ["FREQ=MONTHLY;BYDAY=MO,TU;BYSETPOS=1", /^Repeats on a custom schedule$/],
  ["FREQ=MONTHLY;BYDAY=-2FR", /^Repeats on a custom schedule$/],
  ["nonsense", /^Repeats on a custom schedule$/],
])("words %s", (rule, words) => {
  vi.stubEnv("TZ", "America/New_York");
  expect(describeRecurrence(["EXDATE:20250101", `RRULE:${rule}`])).toMatch(words);
});
