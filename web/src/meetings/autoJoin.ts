import { computed, effect, untracked } from "@preact/signals";
import type { AppSettings } from "../api";
import { isDeclined, type AgendaEvent } from "../calendar/agenda";
import { hiddenCalendars, loadCalendars, loadEvents } from "../calendar/events";
import { accounts } from "../google/accounts";
import { settings } from "../settings/store";
import { attempt, showError, showToast } from "../ui";
import { eventTarget, latestJoin, replacementWarning, startJoin, type JoinTarget } from "./joins";
import { offerJoin } from "./JoinOffer";

const modes = ["off", "confirm", "auto"] as const;
export type AutoJoinMode = (typeof modes)[number];

const minuteMs = 60_000;
const tickMs = 10_000;
const reloadMs = 2 * minuteMs;
const lookAheadMs = 60 * minuteMs;
/** A meeting that began longer ago, while Kvaro or the computer was off, is left alone. */
const graceMs = 10 * minuteMs;

export function autoJoinMode(stored?: AppSettings): AutoJoinMode {
  const named = modes.find((mode) => mode === stored?.meet_auto_join_mode?.trim().toLowerCase());
  return named ?? (stored?.meet_auto_join_enabled ? "auto" : "off");
}

const storageKey = "meetings.handled";
const mostRemembered = 50;

/** True only the first time, also across restarts. A meeting that was moved counts as new. */
function claim({ id, startMs }: AgendaEvent): boolean {
  const key = `${id} ${startMs}`;
  const handled = localStorage.getItem(storageKey)?.split("\n") ?? [];
  if (handled.includes(key)) return false;
  localStorage.setItem(storageKey, [...handled, key].slice(-mostRemembered).join("\n"));
  return true;
}

/** Not before its start, so that the meeting before it is heard to its end. */
const isDue = (event: AgendaEvent, now: number) =>
  !event.allDay && !isDeclined(event) && event.startMs <= now && now < Math.min(event.endMs, event.startMs + graceMs);

/** Anyone can put an invitation in a calendar, and that must not be enough to start a recording. */
const isUnanswered = ({ attendees }: AgendaEvent) =>
  attendees?.some(({ is_self, response_status }) => is_self && response_status === "needsAction");

async function join(event: AgendaEvent, target: JoinTarget) {
  if (autoJoinMode(settings.peek()) === "confirm" || isUnanswered(event) || replacementWarning()) {
    if (!(await offerJoin(target))) return;
  }
  showToast(`The notetaker is joining “${target.title}”…`, "info");
  await startJoin(target, "notetaker");
}

function joinDue(events: AgendaEvent[]) {
  const hidden = hiddenCalendars();
  for (const event of events) {
    const target = eventTarget(event);
    if (!target || hidden.includes(event.calendar.id) || !isDue(event, Date.now()) || !claim(event)) continue;
    const joinedByHand = (latestJoin(event.id)?.phase ?? "failed") !== "failed";
    if (!joinedByHand) void attempt(() => join(event, target), `The notetaker could not join “${event.title}”`);
  }
}

async function loadUpcoming() {
  const listed = await loadCalendars();
  const hidden = hiddenCalendars();
  const shown = listed.calendars.filter(({ id }) => !hidden.includes(id));
  const { events, failures } = await loadEvents(shown, Date.now(), Date.now() + lookAheadMs);
  return { events, failures: [...listed.failures, ...failures] };
}

/** Gives the function that stops it. */
function watchCalendars() {
  let events: AgendaEvent[] = [];
  let loadedAt = -Infinity;
  let failing = false;
  let stopped = false;

  async function tick() {
    // By the clock and not by a timer of its own, so that nothing is joined from an old list after a suspend.
    if (Date.now() - loadedAt >= reloadMs) {
      loadedAt = Date.now();
      events = [];
      const loaded = await loadUpcoming();
      if (stopped) return;
      events = loaded.events;
      if (loaded.failures.length > 0 && !failing) showError(loaded.failures[0], "Auto-join cannot read your calendar");
      failing = loaded.failures.length > 0;
    }
    joinDue(events);
  }

  const timer = setInterval(tick, tickMs);
  void tick();
  return () => {
    stopped = true;
    clearInterval(timer);
  };
}

/** Asks Google nothing while auto-join is off. Gives the function that stops it. */
export function start() {
  const watched = computed(() =>
    autoJoinMode(settings.value) === "off" ? "" : accounts.value.map(({ id }) => id).join(),
  );
  return effect(() => (watched.value ? untracked(watchCalendars) : undefined));
}
