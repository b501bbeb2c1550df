import * as api from "../api";
import { attempt, confirm } from "../ui";

/** The page's Quit is the tray's, so the page hears "shell:quitting" and saves as it does then. */
export const quit = () => api.quitApp();

/** In capture, ahead of the editor and the composer, which have no use for it. */
export function quitOnCtrlQ(event: KeyboardEvent) {
  if (!event.ctrlKey || event.altKey || event.shiftKey || event.metaKey || event.key.toLowerCase() !== "q") return;
  event.preventDefault();
  event.stopPropagation();
  if (!event.repeat) void attempt(quit);
}

export function describeRunning(scripts: api.RunningScript[]): string {
  const runs = scripts.filter(({ scheduleId }) => scheduleId !== "test").map(({ name }) => `“${name}”`);
  const tests = scripts.length - runs.length;
  const subjects = [
    ...runs,
    ...(tests === 0 ? [] : [tests === 1 ? "a test of a script" : `${tests} tests of scripts`]),
  ];
  const list = new Intl.ListFormat("en", { type: "conjunction" }).format(subjects);
  const single = scripts.length === 1;
  const history =
    runs.length === 0
      ? "."
      : single
        ? ", and its history will say that Quit stopped it."
        : ", and the history of each schedule will say that Quit stopped it.";
  const subject = list.charAt(0).toUpperCase() + list.slice(1);
  return `${subject} ${single ? "is" : "are"} still running. Quitting stops ${single ? "it" : "them"}${history}`;
}

let asking = false;

/** The shell asks this when Quit would stop a script that Run now or Test started. */
export async function confirmQuit({ scripts }: api.Events["shell:confirm-quit"]) {
  if (asking) return;
  asking = true;
  try {
    const title = scripts.length === 1 ? "Quit while a script runs?" : "Quit while scripts run?";
    if (await confirm({ title, message: describeRunning(scripts), action: "Quit anyway", danger: true }))
      await api.quitApp(true);
  } finally {
    asking = false;
  }
}
