type Rule = Record<string, string | undefined>;

const units: Rule = { DAILY: "day", WEEKLY: "week", MONTHLY: "month", YEARLY: "year" };
const weekdays: Rule = {
  MO: "Monday",
  TU: "Tuesday",
  WE: "Wednesday",
  TH: "Thursday",
  FR: "Friday",
  SA: "Saturday",
  SU: "Sunday",
};
const positions: Rule = {
  "": "",
  1: "the first ",
  2: "the second ",
  3: "the third ",
  4: "the fourth ",
  5: "the fifth ",
  "-1": "the last ",
};
const understood = ["FREQ", "INTERVAL", "BYDAY", "BYMONTHDAY", "BYMONTH", "COUNT", "UNTIL", "WKST"];

function weekdayName(code: string) {
  const position = positions[code.slice(0, -2).replace("+", "")];
  const weekday = weekdays[code.slice(-2)];
  return position === undefined || !weekday ? undefined : position + weekday;
}

const monthDayName = (day: string) => (day === "-1" ? "the last day" : Number(day) > 0 ? `day ${day}` : undefined);

const monthName = (month: string) => new Date(2000, Number(month) - 1).toLocaleDateString("en", { month: "long" });

/** Nothing for a rule that cannot be put exactly. */
function pattern(rule: Rule): string | undefined {
  const unit = units[rule.FREQ ?? ""];
  const interval = Number(rule.INTERVAL ?? 1);
  const days = rule.BYDAY?.split(",").map(weekdayName) ?? rule.BYMONTHDAY?.split(",").map(monthDayName) ?? [];
  if (!unit || days.includes(undefined) || (rule.BYDAY && rule.BYMONTHDAY)) return;
  if (Object.keys(rule).some((key) => !understood.includes(key))) return;

  const list = new Intl.ListFormat("en-GB");
  const every = interval === 1 ? `Every ${unit}` : `Every ${interval} ${unit}s`;
  const months = rule.BYMONTH ? ` in ${list.format(rule.BYMONTH.split(",").map(monthName))}` : "";
  if (interval === 1 && rule.BYDAY?.split(",").sort().join() === "FR,MO,TH,TU,WE") return `Every weekday${months}`;
  return every + (days.length ? ` on ${list.format(days as string[])}` : "") + months;
}

function ending({ COUNT, UNTIL }: Rule): string {
  if (COUNT) return COUNT === "1" ? ", once" : `, ${COUNT} times`;
  const [, year, month, day, hour = "00", minute = "00", zone = ""] =
    UNTIL?.match(/^(\d{4})(\d\d)(\d\d)(?:T(\d\d)(\d\d)\d\d(Z)?)?$/) ?? [];
  if (!year) return "";
  const last = new Date(`${year}-${month}-${day}T${hour}:${minute}${zone}`);
  return `, until ${last.toLocaleDateString([], { dateStyle: "medium" })}`;
}

/** Words for the recurrence lines (RFC 5545) of a series. */
export function describeRecurrence(lines: string[]): string {
  const parts =
    lines
      .find((line) => line.startsWith("RRULE:"))
      ?.slice("RRULE:".length)
      .split(";") ?? [];
  const rule: Rule = Object.fromEntries(parts.map((part) => part.split("=")));
  return (pattern(rule) ?? "Repeats on a custom schedule") + ending(rule);
}
