export type Frequency = "minutes" | "hours" | "daily" | "weekly" | "monthly";

/** What the picker's fields hold. Each frequency reads only its own. */
export interface Timing {
  frequency: Frequency;
  minutes: string;
  hours: string;
  time: string;
  /** "0" is Sunday. */
  weekday: string;
  day: string;
}

export const defaultTiming: Timing = {
  frequency: "daily",
  minutes: "15",
  hours: "1",
  time: "09:00",
  weekday: "1",
  day: "1",
};

export const weekdays = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"];

type Translation = { cron: string; wording: string; error?: never } | { cron?: never; wording?: never; error: string };

export function ordinal(day: number): string {
  const isTeen = day > 10 && day < 20;
  return day + ((!isTeen && ["th", "st", "nd", "rd"][day % 10]) || "th");
}

function interval(text: string, unit: string, most: number, cron: (count: number) => string): Translation {
  const count = Number(text);
  if (!/^\s*\d+\s*$/.test(text) || count < 1 || count > most) return { error: `Enter a number from 1 to ${most}.` };
  return { cron: cron(count), wording: count === 1 ? `Every ${unit}` : `Every ${count} ${unit}s` };
}

function atTime(text: string, cronDays: string, days: string): Translation {
  const [, hour, minute] = /^([01]?\d|2[0-3])[:.]([0-5]\d)$/.exec(text.trim()) ?? [];
  if (!hour) return { error: "Enter a time from 00:00 to 23:59." };
  return {
    cron: `${Number(minute)} ${Number(hour)} ${cronDays}`,
    wording: `${days} at ${hour.padStart(2, "0")}:${minute}`,
  };
}

export function translate({ frequency, minutes, hours, time, weekday, day }: Timing): Translation {
  switch (frequency) {
    case "minutes":
      return interval(minutes, "minute", 1439, (count) => `*/${count} * * * *`);
    case "hours":
      return interval(hours, "hour", 23, (count) => `0 */${count} * * *`);
    case "daily":
      return atTime(time, "* * *", "Every day");
    case "weekly":
      return atTime(time, `* * ${weekday}`, `Every ${weekdays[Number(weekday)]}`);
    case "monthly":
      return atTime(time, `${day} * *`, `On the ${ordinal(Number(day))} of every month`);
  }
}
