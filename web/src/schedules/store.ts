import { effect, signal } from "@preact/signals";
import * as api from "../api";
import { busyViews } from "../app/navigation";
import { createQueue } from "../lib/queue";
import { attempt } from "../ui";
import { append, noOutput, type Output } from "./output";

export interface LiveRun {
  output: Output;
  /** Absent while it runs. */
  end?: api.Events["schedule_run_done"];
}

export const schedules = signal<api.Schedule[]>([]);

/** By schedule, the latest run started from here. */
export const liveRuns = signal<Record<string, LiveRun | undefined>>({});

const enqueue = createQueue();
const redrawMs = 50;

// Lines can come faster than they can be drawn, so they gather here first, and are drawn a few times a second:
// less often than frames come, since each drawing of a full card costs.
const latest = new Map<string, LiveRun>();
let redraw: ReturnType<typeof setTimeout> | undefined;

function publish() {
  clearTimeout(redraw);
  redraw = undefined;
  liveRuns.value = Object.fromEntries(latest);
}

const listening = Promise.all([
  api.listen("schedule_run_output", ({ scheduleId, lines, leftOut }) => {
    const run = latest.get(scheduleId);
    if (!run) return;
    const more = lines.map(({ stream, line }) => ({ stream, text: line }));
    latest.set(scheduleId, { output: append(run.output, more, leftOut) });
    redraw ??= setTimeout(publish, redrawMs);
  }),
  api.listen("schedule_run_done", (end) => {
    const run = latest.get(end.scheduleId);
    if (run) latest.set(end.scheduleId, { ...run, end });
    publish();
    void attempt(reloadSchedules);
  }),
]);

export const isRunning = (id: string) => Boolean(liveRuns.value[id] && !liveRuns.value[id].end);

effect(() => {
  const busy = Object.keys(liveRuns.value).some(isRunning);
  if (busy !== Boolean(busyViews.peek().schedules)) busyViews.value = { ...busyViews.peek(), schedules: busy };
});

export function forgetRun(id: string) {
  latest.delete(id);
  publish();
}

export async function runNow(id: string) {
  await listening;
  latest.set(id, { output: noOutput });
  publish();
  try {
    await api.runScheduleNow(id);
  } catch (error) {
    forgetRun(id);
    throw error;
  }
}

async function load() {
  schedules.value = await api.listSchedules();
}

export const reloadSchedules = () => enqueue(load);

/** Does not reload: a failure of that would invite the user to create the schedule a second time. */
export const createSchedule = (fields: api.NewSchedule) =>
  enqueue(async () => {
    const created = await api.createSchedule(fields);
    schedules.value = [...schedules.peek(), created];
    return created;
  });

export const toggleSchedule = (id: string, enabled: boolean) =>
  enqueue(() => api.toggleSchedule(id, enabled).finally(load));

export const deleteSchedule = (id: string) =>
  enqueue(() => api.deleteSchedule(id).finally(load)).then(() => forgetRun(id));
