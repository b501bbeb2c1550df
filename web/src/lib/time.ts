/** A date, milliseconds since the Unix epoch, or an ISO 8601 text. */
export type Moment = Date | number | string;

const msPerDay = 86_400_000;
const midnight = (moment: Moment) => new Date(moment).setHours(0, 0, 0, 0);

export const formatTime = (moment: Moment) => new Date(moment).toLocaleTimeString([], { timeStyle: "short" });

/** "Yesterday", "Today", "Tomorrow", or else the date, with its year unless that is this one. */
export function formatDay(moment: Moment, now: Moment = Date.now()): string {
  // Rounded, because a day on which the clocks change is not 24 hours long.
  const daysAhead = Math.round((midnight(moment) - midnight(now)) / msPerDay);
  const date = new Date(moment);
  const year = date.getFullYear() === new Date(now).getFullYear() ? undefined : "numeric";
  return (
    ["Yesterday", "Today", "Tomorrow"][daysAhead + 1] ??
    date.toLocaleDateString([], { weekday: "short", day: "numeric", month: "short", year })
  );
}

export const formatDateTime = (moment: Moment) => `${formatDay(moment)}, ${formatTime(moment)}`;

/** The two largest units, as in "2 min 5 s". */
export function formatDuration(ms: number): string {
  if (ms < 1000) return `${Math.floor(ms)} ms`;
  const seconds = Math.round(ms / 1000);
  const minutes = Math.floor(seconds / 60);
  if (minutes === 0) return `${seconds} s`;
  if (minutes < 60) return `${minutes} min` + (seconds % 60 ? ` ${seconds % 60} s` : "");
  return `${Math.floor(minutes / 60)} h` + (minutes % 60 ? ` ${minutes % 60} min` : "");
}
