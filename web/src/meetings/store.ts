import { signal } from "@preact/signals";
import type { PendingRecap, Track, TranscriptOutcome } from "../api";
import { baseName, parentPath } from "../lib/paths";
import type { VaultEntry } from "../vault/vault";

export type Transcription =
  | { state: "running"; phase: Track; unwatched?: string }
  | {
      state: "done";
      path: string;
      exportError?: string;
      empty?: boolean;
      failedTracks?: Partial<Record<Track, string>>;
    }
  | { state: "failed"; error: string }
  | { state: "skipped" };

export interface Recap {
  state: "running" | "saved" | "failed";
  error?: string;
  chatId?: string;
  /** Kept so that a failure to save it does not cost a second answer. */
  summary?: string;
  saved?: { workspace: string; entry: VaultEntry };
}

export interface Meeting {
  /** The name of its folder. Absent for one from before Kvaro started that no longer has one. */
  stem?: string;
  details: PendingRecap;
  /** Whether the bot has asked for a recap. */
  wantsRecap: boolean;
  transcription: Transcription;
  recap?: Recap;
}

/** Those since Kvaro started, oldest first. */
export const meetings = signal<Meeting[]>([]);

let stashed: { details: PendingRecap; at: number }[] = [];

/** In the form of a stashed recap's label. */
const labelFor = new Intl.DateTimeFormat("en-US", {
  year: "numeric",
  month: "2-digit",
  day: "2-digit",
  hour: "2-digit",
  minute: "2-digit",
  hourCycle: "h23",
}).format;

/** A folder is named after the meeting and the local time at which its recording began. */
export function readStem(stem: string) {
  const [, label, time] = /^(.*)-(\d{8}-\d{6})(?:-\d+)?$/.exec(stem) ?? [];
  const began = Date.parse(time?.replace(/(....)(..)(..)-(..)(..)(..)/, "$1-$2-$3T$4:$5:$6") ?? "") || 0;
  return { began, details: { meetingName: label ?? stem, dateLabel: began ? labelFor(began) : "", meetUrl: "" } };
}

export const stemOf = (transcriptPath: string) => baseName(parentPath(transcriptPath));

export const findMeeting = (stem: string) => meetings.peek().find((meeting) => meeting.stem === stem);

export function stash(details: PendingRecap) {
  stashed.push({ details, at: Date.now() });
}

/**
 * A recap is stashed just after its recording begins, so it is the first one since then. Earlier ones are of
 * meetings that were not transcribed, or not yet; later ones are of the meetings that followed.
 */
function claimRecap(began: number) {
  const claimed = began ? stashed.find(({ at }) => at >= began) : stashed.at(-1);
  stashed = stashed.filter((other) => other !== claimed);
  return claimed?.details;
}

function add(meeting: Meeting) {
  meetings.value = [...meetings.peek(), meeting];
  return meeting;
}

export function update(meeting: Meeting, patch: Partial<Meeting>) {
  const updated = { ...meeting, ...patch };
  meetings.value = meetings.peek().map((other) => (other === meeting ? updated : other));
  return updated;
}

export function advance(stem: string, transcription: Transcription): Meeting {
  const known = findMeeting(stem);
  if (!known) {
    const { began, details } = readStem(stem);
    const pending = claimRecap(began);
    return add({ stem, details: pending ?? details, wantsRecap: pending !== undefined, transcription });
  }
  return update(known, { transcription });
}

export function complete(outcome: TranscriptOutcome): Meeting {
  const { ok, stem, error, transcriptPath: path, exportError, empty, failedTracks } = outcome;
  if (!ok) return advance(stem, { state: "failed", error: error ?? "No reason was given." });
  if (!path) return advance(stem, { state: "skipped" });
  return advance(stem, { state: "done", path, exportError, empty, failedTracks });
}

/** Only a transcript in which someone said something is worth a recap. */
export const canRecap = (transcription: Transcription): transcription is Extract<Transcription, { state: "done" }> =>
  transcription.state === "done" && !transcription.empty;

/** Takes up a meeting from before Kvaro started. */
export function recall(path: string) {
  const stem = stemOf(path);
  add({ stem, details: readStem(stem).details, wantsRecap: false, transcription: { state: "done", path } });
}
