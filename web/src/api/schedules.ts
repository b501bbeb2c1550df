import { invoke } from "./bridge";

export interface Schedule {
  id: string;
  name: string;
  description: string;
  cronExpression: string;
  humanReadable: string;
  enabled: boolean;
  created: string;
  /** Only runs started from Kvaro change it. */
  lastRun: string | null;
  nextRun: string | null;
  /** Why its task cannot start when it is due, such as a program that is gone. */
  whyNotRunning?: string;
}

export interface NewSchedule extends Pick<Schedule, "name" | "description" | "cronExpression" | "humanReadable"> {
  scriptContent: string;
}

export interface ScheduleRun {
  id: string;
  scheduleId: string;
  startedAt: string;
  endedAt: string;
  exitCode: number;
  stdout: string;
  stderr: string;
  status: "success" | "failed";
}

/** A run as the history lists it: its output is read when it is opened. */
export type ScheduleRunSummary = Omit<ScheduleRun, "stdout" | "stderr"> & { stoppedByQuit: boolean };

/** The last line of the standard error of a run that Kvaro's Quit stopped. */
export const stoppedByQuit = "Stopped by Quit: Kvaro was quit while the script ran.";

declare module "./bridge" {
  interface Events {
    /** The first lines of a run and then its last, with the count of those left out before these. */
    schedule_run_output: {
      scheduleId: string;
      runId: string;
      lines: { stream: "stdout" | "stderr"; line: string }[];
      leftOut: number;
    };
    /**
     * `error` says why the script could not be started; such a run leaves no record. `recordError` says why a run
     * that did end is missing from the history, or from the schedule's last run.
     */
    schedule_run_done: Pick<ScheduleRun, "scheduleId" | "exitCode" | "status"> & {
      runId: string;
      error?: string;
      recordError?: string;
    };
  }
}

export const listSchedules = () => invoke<Schedule[]>("list_schedules");

export const createSchedule = (schedule: NewSchedule) => invoke<Schedule>("create_schedule", schedule);

export const toggleSchedule = (id: string, enabled: boolean) => invoke("toggle_schedule", { id, enabled });

/** Takes its script and its history too. */
export const deleteSchedule = (id: string) => invoke("delete_schedule", { id });

export const getScheduleScript = (id: string) => invoke<string>("get_schedule_script", { id });

export const updateScheduleScript = (id: string, scriptContent: string) =>
  invoke("update_schedule_script", { id, scriptContent });

/** Newest first, without their output. */
export const listScheduleRuns = (scheduleId: string, limit = 10, signal?: AbortSignal) =>
  invoke<ScheduleRunSummary[]>("list_schedule_runs", { scheduleId, limit }, signal);

export const getScheduleRun = (scheduleId: string, runId: string, signal?: AbortSignal) =>
  invoke<ScheduleRun>("get_schedule_run", { scheduleId, runId }, signal);

/** Resolves once the run has started. The events tell the rest. */
export const runScheduleNow = (id: string) => invoke("run_schedule_now", { id });

/** Resolves when the script has ended. Nothing is stored. */
export const testScheduleScript = (scriptContent: string) =>
  invoke<ScheduleRun>("test_schedule_script", { scriptContent });
