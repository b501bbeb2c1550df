import { effect } from "@preact/signals";
import * as api from "../api";
import { busyViews } from "../app/navigation";
import { dismissToast, showError, showToast, type Toast } from "../ui";
import { askToJoin } from "./JoinOffer";
import { acceptJoin, onPhase, onRecapStashed, requestedTarget } from "./joins";
import { setup } from "./readiness";
import { advance, canRecap, complete, findMeeting, meetings, stash, type Meeting } from "./store";

/** Why a transcription is skipped, as what to set. */
export const skipAdvice = () =>
  `${setup.peek().enabled ? "Choose a model folder" : "Turn on transcription"} under Settings › Meetings.`;

// Said to be transcribing until it is done, and then no longer.
const transcribing = new Map<string, Toast>();

const isBusy = ({ transcription, recap }: Meeting) => transcription.state === "running" || recap?.state === "running";

function onProgress({ stem, phase, unwatched }: api.Events["meet-transcript:progress"]) {
  // A track that was not recorded has no phase, so either may come first.
  const hasBegun = findMeeting(stem)?.transcription.state === "running";
  const { details } = advance(stem, unwatched ? { state: "running", phase, unwatched } : { state: "running", phase });
  if (!hasBegun) transcribing.set(stem, showToast(`Transcribing “${details.meetingName}”…`, "info"));
}

async function onComplete(outcome: api.TranscriptOutcome) {
  const { details, transcription, wantsRecap } = complete(outcome);
  const { stem } = outcome;
  const toast = transcribing.get(stem);
  if (toast) dismissToast(toast);
  transcribing.delete(stem);
  if (transcription.state === "failed")
    return showError(transcription.error, `“${details.meetingName}” could not be transcribed`);
  if (transcription.state === "skipped")
    return showToast(`The meeting was not transcribed. ${skipAdvice()}`, "warning");
  if (canRecap(transcription)) showToast(`The transcript of “${details.meetingName}” is ready under Meetings.`);
  else showToast(`No speech was heard in “${details.meetingName}”, so there is no recap.`, "warning");
  if (outcome.exportError) showError(outcome.exportError, "The transcript was not exported");
  if (wantsRecap && canRecap(transcription)) await (await import("./recap")).writeRecap(stem);
}

/** Nothing starts, and nothing running ends, unless the user agrees. */
async function onJoinRequested(request: api.JoinRequest) {
  const target = requestedTarget(request);
  const named = Boolean(request.summary?.trim());
  if (await askToJoin({ target, named, meetingInProgress: request.meetingInProgress })) await acceptJoin(target);
}

/** Follows the meetings from now on, whichever view is shown. */
export async function start() {
  effect(() => void (busyViews.value = { ...busyViews.peek(), meetings: meetings.value.some(isBusy) }));
  await Promise.all([
    api.listen("meet-bot:join-state", onPhase),
    api.listen("meet-bot:join-requested", onJoinRequested),
    api.listen("meet-bot:join-failed", ({ url, error }) => showError(error, `The notetaker could not join ${url}`)),
    api.listen("meet-recap:stash-pending", onRecapStashed),
    api.listen("meet-recording:error", (error) => showError(error, "The meeting is not being recorded in full")),
    api.listen("meet-recap:stash-pending", stash),
    api.listen("meet-transcript:progress", onProgress),
    api.listen("meet-transcript:complete", onComplete),
  ]);
}
