import { afterEach, beforeEach, expect, test, vi } from "vitest";
import * as api from "../api";
import type { AgendaEvent } from "../calendar/agenda";
import { hiddenCalendars, loadCalendars, loadEvents } from "../calendar/events";
import { reloadSettings } from "../settings/store";
import { toasts } from "../ui/toasts";
import { autoJoinMode, start } from "./autoJoin";
import { offerJoin } from "./JoinOffer";
import { eventTarget, joins, linkTarget, onPhase, onRecapStashed, startJoin } from "./joins";

vi.mock("../api");
vi.mock("../calendar/events");
vi.mock("./JoinOffer");
vi.useFakeTimers();

const minute = 60_000;
const url = "https://meet.google.com/abc-defg-hij";
let stop = () => {};

/** The times are minutes since the test began. */
const meeting = (title: string, from: number, to: number, rest = {}) =>
  ({
    ...{ id: title, title, startMs: from * minute, endMs: to * minute },
    ...{ hangout_link: url, attendees: [], calendar: { id: "work" }, ...rest },
  }) as unknown as AgendaEvent;

async function run(mode: string, events: AgendaEvent[], minutes: number, failures: string[] = []) {
  stop();
  vi.mocked(api.loadSettings).mockResolvedValue({ meet_auto_join_mode: mode, google_accounts: [{ id: "a" }] } as never);
  vi.mocked(loadEvents).mockResolvedValue({ events, failures });
  await reloadSettings();
  stop = start();
  await vi.advanceTimersByTimeAsync(minutes * minute);
}

const joined = () => vi.mocked(api.joinConferenceBot).mock.calls.map(([, details]) => details.calendarEventSummary);
const offered = () => vi.mocked(offerJoin).mock.calls.map(([{ title }]) => title);
const errors = () => toasts.value.filter(({ tone }) => tone === "error").map(({ text }) => text);

beforeEach(() => {
  const stored = new Map<string, string>();
  vi.stubGlobal("localStorage", { getItem: stored.get.bind(stored), setItem: stored.set.bind(stored) });
  vi.resetAllMocks();
  vi.setSystemTime(0);
  vi.mocked(hiddenCalendars).mockReturnValue(["hidden"]);
  vi.mocked(loadCalendars).mockResolvedValue({ calendars: [], failures: [] });
  joins.value = [];
  toasts.value = [];
});

afterEach(() => stop());

test.each([
  [" Confirm ", false, "confirm"],
  ["off", true, "off"],
  [undefined, true, "auto"],
  ["sometimes", false, "off"],
])("the mode %j with the switch at %j is %s", (meet_auto_join_mode, meet_auto_join_enabled, mode) => {
  expect(autoJoinMode({ meet_auto_join_mode, meet_auto_join_enabled } as api.AppSettings)).toBe(mode);
});

test.each([
  ["that begins", meeting("A", 1, 30), ["A"]],
  ["that has just begun", meeting("A", -5, 30), ["A"]],
  ["that is yet to begin", meeting("A", 4, 30), []],
  ["that began long ago", meeting("A", -11, 30), []],
  ["that is over", meeting("A", -5, -1), []],
  ["of a whole day", meeting("A", 0, 1440, { allDay: true }), []],
  ["that is declined", meeting("A", 1, 30, { attendees: [{ is_self: true, response_status: "declined" }] }), []],
  ["without a link", meeting("A", 1, 30, { hangout_link: null }), []],
  ["of a hidden calendar", meeting("A", 1, 30, { calendar: { id: "hidden" } }), []],
])("a meeting %s", async (_, event, expected) => {
  await run("auto", [event], 3);
  expect([joined(), offered()]).toEqual([expected, []]);
});

test("an invitation that is not answered is only offered", async () => {
  await run("auto", [meeting("A", 1, 30, { attendees: [{ is_self: true, response_status: "needsAction" }] })], 3);
  expect([joined(), offered()]).toEqual([[], ["A"]]);
});

test("while it is off, Google is not asked", async () => {
  await run("off", [meeting("A", 1, 30)], 3);
  expect(loadCalendars).not.toHaveBeenCalled();
});

test("a meeting is tried once, in however many calendars and across a restart, unless it is moved", async () => {
  vi.mocked(api.joinConferenceBot).mockRejectedValue("No browser");
  await run("auto", [meeting("A", 0, 30), meeting("A", 0, 30)], 2);
  await run("auto", [meeting("A", 0, 30)], 2);
  expect([joined(), errors()]).toEqual([["A"], ["The notetaker could not join “A”: No browser"]]);
  await run("auto", [meeting("A", 5, 30)], 2);
  expect(joined()).toEqual(["A", "A"]);
});

test("each meeting is offered once, and not one that was joined by hand", async () => {
  const events = [meeting("Own", 0, 1), meeting("Refused", 1, 30), meeting("Wanted", 2, 30)];
  await startJoin(eventTarget(events[0]!)!, "myself");
  vi.mocked(offerJoin).mockImplementation(async ({ title }) => title === "Wanted");
  await run("confirm", events, 5);
  expect([offered(), joined()]).toEqual([["Refused", "Wanted"], ["Wanted"]]);
});

test("a meeting in progress is never replaced unasked, but one whose time is up is", async () => {
  await run("auto", [meeting("A", 0, 5), meeting("Same time", 0, 5), meeting("Overlap", 2, 9), meeting("B", 5, 9)], 6);
  expect([joined(), offered()]).toEqual([
    ["A", "B"],
    ["Same time", "Overlap"],
  ]);
  expect(joins.value.map(({ phase }) => phase)).toEqual(["ended", "waiting"]);
});

test("nor is a bot that a deep link sent, until it has left", async () => {
  onRecapStashed({ meetUrl: url, meetingName: "", dateLabel: "" });
  await run("auto", [meeting("A", 0, 5)], 1);
  onPhase({ eventId: "outside", phase: "left" });
  await run("auto", [meeting("B", 1, 5)], 1);
  expect([offered(), joined()]).toEqual([["A"], ["B"]]);
});

test("a late end of one attempt, or a join that never starts, leaves the current one alone", async () => {
  await startJoin(linkTarget(url), "notetaker");
  await startJoin(linkTarget(url), "notetaker");
  vi.mocked(api.joinConferenceBot).mockRejectedValue("Unsupported");
  await expect(startJoin(linkTarget("nonsense"), "notetaker")).rejects.toBe("Unsupported");
  onPhase({ eventId: joins.value[0]!.id, phase: "ended" });
  expect(joins.value.map(({ phase }) => phase)).toEqual(["ended", "waiting", "failed"]);
});

test("a calendar that stays unreadable is reported once", async () => {
  await run("auto", [], 1, ["Work: Busy"]);
  expect(errors()).toEqual(["Auto-join cannot read your calendar: Work: Busy"]);
  toasts.value = [];
  await vi.advanceTimersByTimeAsync(10 * minute);
  expect(errors()).toEqual([]);
});
