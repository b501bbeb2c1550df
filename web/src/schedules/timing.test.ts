import { expect, test } from "vitest";
import { defaultTiming, translate, type Timing } from "./timing";

test.each<[Partial<Timing>, string, string]>([
  [{ frequency: "minutes", minutes: "1", time: "unused" }, "*/1 * * * *", "Every minute"],
  [{ frequency: "minutes", minutes: " 090" }, "*/90 * * * *", "Every 90 minutes"],
  [{ frequency: "hours", hours: "23" }, "0 */23 * * *", "Every 23 hours"],
  [{ frequency: "daily", time: "0:05" }, "5 0 * * *", "Every day at 00:05"],
  [{ frequency: "weekly", weekday: "0", time: "23.59" }, "59 23 * * 0", "Every Sunday at 23:59"],
  [{ frequency: "monthly", day: "12" }, "0 9 12 * *", "On the 12th of every month at 09:00"],
  [{ frequency: "monthly", day: "22" }, "0 9 22 * *", "On the 22nd of every month at 09:00"],
])("%j is %s", (fields, cron, wording) => {
  expect(translate({ ...defaultTiming, ...fields })).toEqual({ cron, wording });
});

test.each<Partial<Timing>>([
  ...["", "0", "1.5", "1e2", "1440"].map((minutes) => ({ frequency: "minutes" as const, minutes })),
  { frequency: "hours", hours: "24" },
  ...["", "24:00", "9:60", "9:00 pm"].map((time) => ({ time })),
])("%j is refused", (fields) => {
  expect(translate({ ...defaultTiming, ...fields })).toEqual({ error: expect.any(String) });
});
