import { signal } from "@preact/signals";
import * as api from "../api";
import type { AgendaEvent } from "../calendar/agenda";
import { meetingLink } from "../calendar/links";
import { settingsSaved } from "../settings/store";
import { errorText } from "../lib/errors";
import { confirm, showError, showToast, splitDetail } from "../ui";

export interface JoinTarget {
  url: string;
  title: string;
  /** Absent for a pasted link, like the times. */
  eventId?: string;
  startMs?: number;
  endMs?: number;
}

export type Role = "notetaker" | "myself";

export interface Join extends JoinTarget {
  /** What its phases are reported under. Each attempt has its own, or a late "ended" would hit the next one. */
  id: string;
  role: Role;
  phase: "starting" | "waiting" | "failed" | api.JoinPhase;
}

/** Those made from this page, oldest first. */
export const joins = signal<Join[]>([]);

/** Whether a bot sent by a deep link or the command line may be in a meeting. Only one with an event id says its end. */
let sentFromOutside = false;

export const isMeetLink = (url: string) => /^https?:\/\/meet\.google\.com\//.test(url);

export function eventTarget(event: AgendaEvent): JoinTarget | undefined {
  const { id: eventId, title, allDay, startMs, endMs } = event;
  const url = meetingLink(event)?.url;
  if (!url) return undefined;
  return allDay ? { url, title, eventId } : { url, title, eventId, startMs, endMs };
}

/** The title names the recording, so it leaves out the query, where a passcode may be. */
export function linkTarget(text: string): JoinTarget {
  const url = text.trim().replace(/^(?=meet\.google\.com\/)/, "https://");
  const code = isMeetLink(url) && /\/([a-z]{3}-[a-z]{4}-[a-z]{3})\b/.exec(url)?.[1];
  return { url, title: code ? `Meeting ${code}` : "Meeting" };
}

export const isLive = ({ phase }: Join) => phase === "starting" || phase === "waiting" || phase === "in_call";

export const latestJoin = (eventId: string) => joins.value.filter((join) => join.eventId === eventId).at(-1);

/** What another join would cut short, since there is only one browser. One whose time is up is about to end anyway. */
export function replacementWarning(): string | undefined {
  const current = joins.peek().find((join) => isLive(join) && Date.now() < (join.endMs ?? Infinity));
  if (current) return `Kvaro then leaves “${current.title}” and ends its recording.`;
  if (sentFromOutside) return "The notetaker may still be in another meeting. It then leaves that one.";
}

/** How a join ended is never written over. */
function setPhase(phase: Join["phase"], applies: (join: Join) => boolean) {
  joins.value = joins.peek().map((join) => (isLive(join) && applies(join) ? { ...join, phase } : join));
}

export function onPhase({ eventId: id, phase }: api.Events["meet-bot:join-state"]) {
  const join = joins.peek().find((other) => other.id === id);
  if (!join) sentFromOutside = phase === "in_call";
  setPhase(phase, (other) => other === join);

  const who = join?.role === "myself" ? "You were" : "The notetaker was";
  const meeting = join ? `“${join.title}”` : "the meeting";
  if (phase === "denied") showError(`${who} not let into ${meeting}.`);
  if (phase === "lobby_timeout") showError(`${who} not let into ${meeting} within ten minutes.`);
  if (phase === "page_lost")
    showError(`The page of ${meeting} was gone for a minute, so Kvaro left it. What was recorded is kept.`);
}

/** Every bot asks for a recap as it arrives, which is the only sign of one that this page did not send. */
export function onRecapStashed({ meetUrl }: api.PendingRecap) {
  if (joins.peek().some((join) => isLive(join) && join.url === meetUrl)) return;
  setPhase("ended", ({ phase }) => phase !== "starting");
  sentFromOutside = true;
}

/** Asks nothing. Resolves once the meeting's page is open. */
export async function startJoin(target: JoinTarget, role: Role) {
  const earlier = joins.peek().map(({ id }) => id);
  const id = `${target.eventId ?? "link"}-${Date.now()}-${earlier.length}`;
  joins.value = [...joins.peek(), { ...target, id, role, phase: "starting" }];
  // The back end reads the notetaker's name and browser from the file, which the user may have just changed.
  await settingsSaved();
  try {
    await (role === "myself" ? api.joinGoogleMeetUser : api.joinConferenceBot)(target.url, {
      calendarEventId: id,
      calendarEventSummary: target.title,
      eventStartMs: target.startMs ?? null,
      eventEndMs: target.endMs ?? null,
    });
  } catch (error) {
    setPhase("failed", (join) => join.id === id);
    throw error;
  }
  sentFromOutside = false;
  setPhase("ended", (join) => earlier.includes(join.id));
  setPhase("waiting", (join) => join.id === id && join.phase === "starting");
}

/** What a deep link or another start of the program asks to join. */
export function requestedTarget({ url, eventId, summary, startMs, endMs }: api.JoinRequest): JoinTarget {
  const target = { ...linkTarget(url), eventId: eventId ?? undefined };
  if (summary?.trim()) target.title = summary.trim();
  return startMs === null || endMs === null ? target : { ...target, startMs, endMs };
}

/** For a join that the user has already agreed to, knowing what it ends. Shows its own failure. */
export async function acceptJoin(target: JoinTarget) {
  try {
    await startJoin(target, "notetaker");
  } catch (error) {
    showError(error, `Kvaro could not join “${target.title}”`);
  }
}

/** For a join by hand. Shows its own failure, and resolves to whether the meeting's page is open. */
export async function requestJoin(target: JoinTarget, role: Role): Promise<boolean> {
  const message = replacementWarning();
  const question = { title: "Leave the current meeting?", message, action: "Leave and join", danger: true };
  if (message && !(await confirm(question))) return false;
  try {
    await startJoin(target, role);
    return true;
  } catch (error) {
    const failed = `Kvaro could not join “${target.title}”`;
    if (role !== "myself") return (showError(error, failed), false);
    // The desktop's browser is not ours to watch: only an opener that fails at once says it did not open.
    const unopened = await api.openUrl(target.url).then(
      () => undefined,
      (reason: unknown) => splitDetail(errorText(reason)),
    );
    const [summary, ownDetail] = splitDetail(errorText(error));
    const fallback = unopened
      ? `Your usual browser could not be started. Open ${target.url} in a browser yourself.`
      : `Your usual browser was asked to open the meeting instead, which Kvaro does not record. If none opened, open ${target.url} yourself.`;
    const detail = [ownDetail, unopened?.[1]].filter(Boolean).join("\n\n") || undefined;
    showToast(`${failed}: ${summary} ${fallback}`, "error", detail);
    return false;
  }
}
