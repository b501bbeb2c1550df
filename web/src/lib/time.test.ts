import { expect, test, vi } from "vitest";
import { formatDay, formatDuration } from "./time";

vi.stubEnv("TZ", "Europe/London");

// The clocks go forward on this day.
test.each([
  ["2025-03-29T23:59", /^Yesterday$/],
  ["2025-03-30T00:00", /^Today$/],
  ["2025-03-31T00:00", /^Tomorrow$/],
  ["2025-03-28T12:00", /^(?!.*2025).*28/],
  ["2024-03-30T12:00", /2024/],
])("names the day of %s", (moment, name) => {
  expect(formatDay(moment, "2025-03-30T12:00")).toMatch(name);
});

test.each([
  [999, "999 ms"],
  [59_600, "1 min"],
  [125_000, "2 min 5 s"],
  [3_600_000, "1 h"],
  [5_430_000, "1 h 30 min"],
])("words %i ms as %s", (ms, text) => {
  expect(formatDuration(ms)).toBe(text);
});
