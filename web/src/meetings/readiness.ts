import { computed, signal } from "@preact/signals";
import { useEffect } from "preact/hooks";
import * as api from "../api";
import { useAsync, type Async } from "../lib/hooks";
import { settings } from "../settings/store";

/** The settings as the transcription reads them. */
export const setup = computed(() => {
  const stored = settings.value;
  const size = stored?.transcript_model_size.trim().toLowerCase() ?? "small";
  return {
    enabled: stored?.transcript_prep_storage.trim().toLowerCase() === "local",
    recordings: (stored?.meeting_storage_path ?? stored?.meeting_recordings_path ?? "").trim(),
    folder: stored?.transcript_model_path?.trim() ?? "",
    size,
    speakerTurns: size === "small" && Boolean(stored?.meet_system_tinydiarize),
  };
});

export interface Readiness {
  transcriber: api.WhisperCliStatus;
  /** Absent without a model folder. */
  model?: api.WhisperModelStatus;
  /** Absent too while speaker turns are off. */
  speakerModel?: api.WhisperModelStatus;
  /** What the user has yet to do, a sentence each. Empty when a meeting can be transcribed. */
  missing: string[];
}

export async function checkReadiness(): Promise<Readiness> {
  const { enabled, recordings, folder, size, speakerTurns } = setup.peek();
  const [transcriber, model, speakerModel] = await Promise.all([
    api.checkWhisperCli(),
    folder ? api.checkWhisperModel(folder, size) : undefined,
    folder && speakerTurns ? api.checkSpeakerModel(folder, size) : undefined,
  ]);
  const missing = [
    !recordings && "Choose a recordings folder.",
    !enabled && "Turn on transcription.",
    !transcriber.found && "Install the transcriber.",
    !folder && "Choose a model folder.",
    !model?.found && "Download the speech model.",
    speakerTurns && !speakerModel?.found && "Download the speaker model.",
  ].filter((step) => step !== false);
  return { transcriber, model, speakerModel, missing };
}

const round = signal(0);

/** Call this when files may have come or gone. */
export const recheck = () => void round.value++;

/** Follows the settings and `recheck`. The last answer stays meanwhile, so that the page does not jump. */
export function useReadiness(): Async<Readiness> {
  const state = useAsync(checkReadiness);
  useEffect(state.reload, [...Object.values(setup.value), round.value]);
  return state;
}
