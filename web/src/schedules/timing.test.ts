import { expect, test } from "vitest";
import { clock, defaultTiming, describeTiming, translate, type Timing } from "./timing";

test.each<[Partial<Timing>, string, string]>([
  [{ frequency: "minutes", minutes: "1", time: "unused" }, "*/1 * * * *", "Every minute"],
  [{ frequency: "minutes", minutes: " 090" }, "*/90 * * * *", "Every 90 minutes"],
  [{ frequency: "hours", hours: "23" }, "0 */23 * * *", "Every 23 hours"],
  [{ frequency: "daily", time: "0:05" }, "5 0 * * *", `Every day at ${clock(0, 5)}`],
  [{ frequency: "daily", time: "12:30 am" }, "30 0 * * *", `Every day at ${clock(0, 30)}`],
  [{ frequency: "daily", time: "5 P.M." }, "0 17 * * *", `Every day at ${clock(17, 0)}`],
  [{ frequency: "weekly", weekday: "0", time: "23.59" }, "59 23 * * 0", `Every Sunday at ${clock(23, 59)}`],
  [{ frequency: "weekly", weekday: "3", time: "12:15 PM" }, "15 12 * * 3", `Every Wednesday at ${clock(12, 15)}`],
  [{ frequency: "monthly", day: "12" }, "0 9 12 * *", `On the 12th of every month at ${clock(9, 0)}`],
  [{ frequency: "monthly", day: "22" }, "0 9 22 * *", `On the 22nd of every month at ${clock(9, 0)}`],
])("%j is %s", (fields, cron, wording) => {
  expect(translate({ ...defaultTiming, ...fields })).toEqual({ cron, wording });
  // The list words it again from the expression, as the form did.
  expect(describeTiming(cron)).toBe(wording);
});

test.each<Partial<Timing>>([
  ...["", "0", "1.5", "1e2", "1440"].map((minutes) => ({ frequency: "minutes" as const, minutes })),
  { frequency: "hours", hours: "24" },
  ...["", "9", "24:00", "9:60", "13:00 pm", "0 am", "9:00 xm"].map((time) => ({ time })),
])("%j is refused", (fields) => {
  expect(translate({ ...defaultTiming, ...fields })).toEqual({ error: expect.any(String) });
});

test.each(["5 * * * *", "0 9 * 1 *", "0 9 1 * 1", "*/5 9 * * *", "@daily", "0 25 * * *"])(
  "%s keeps the words it was saved with",
  (cron) => expect(describeTiming(cron)).toBeUndefined(),
);
