import { formatTime } from "../lib/time";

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

/** A time of day as the desktop writes it, such as "9:00 AM" or "09:00", like every other time in the window. */
export const clock = (hour: number, minute: number) => formatTime(new Date(2000, 0, 1, hour, minute));

export const defaultTiming: Timing = {
  frequency: "daily",
  minutes: "15",
  hours: "1",
  time: clock(9, 0),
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

/** Hours and minutes, from "17:30", "17.30", "5:30 pm" or "5 PM", whichever way the desktop writes them. */
function readTime(text: string): [hour: number, minute: number] | undefined {
  const [, hours, minutes, half] = /^(\d{1,2})(?:[:.](\d\d))?(?:\s*([ap])\.?m\.?)?$/i.exec(text.trim()) ?? [];
  if (!hours || (!minutes && !half)) return undefined;
  const [hour, minute] = [Number(hours), Number(minutes ?? 0)];
  if (minute > 59) return undefined;
  if (!half) return hour < 24 ? [hour, minute] : undefined;
  if (hour < 1 || hour > 12) return undefined;
  return [(hour % 12) + (half.toLowerCase() === "p" ? 12 : 0), minute];
}

function atTime(text: string, cronDays: string, days: string): Translation {
  const time = readTime(text);
  if (!time) return { error: `Enter a time of day, such as ${clock(9, 0)} or ${clock(17, 30)}.` };
  const [hour, minute] = time;
  return { cron: `${minute} ${hour} ${cronDays}`, wording: `${days} at ${clock(hour, minute)}` };
}

/** The wording of a timing that the picker makes, with the desktop's times; undefined for any other. */
export function describeTiming(cron: string): string | undefined {
  const [minute, hour, day, month, weekday, ...rest] = cron.trim().split(/\s+/);
  const number = (field = "") => (/^\d+$/.test(field) ? Number(field) : undefined);
  const step = (field = "") => number(/^\*\/(\d+)$/.exec(field)?.[1]);
  if (rest.length > 0 || month !== "*") return undefined;
  const count = step(minute);
  if (count && [hour, day, weekday].every((field) => field === "*"))
    return count === 1 ? "Every minute" : `Every ${count} minutes`;
  const hours = step(hour);
  if (hours && minute === "0" && day === "*" && weekday === "*")
    return hours === 1 ? "Every hour" : `Every ${hours} hours`;
  const [h, m] = [number(hour), number(minute)];
  if (h === undefined || m === undefined || h > 23 || m > 59) return undefined;
  const at = clock(h, m);
  const [d, w] = [number(day), number(weekday)];
  if (day === "*" && weekday === "*") return `Every day at ${at}`;
  if (day === "*" && w !== undefined && w < 7) return `Every ${weekdays[w]} at ${at}`;
  if (weekday === "*" && d !== undefined && d >= 1 && d <= 31) return `On the ${ordinal(d)} of every month at ${at}`;
  return undefined;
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
