// What is being fetched is kept here and not in a component, so that it outlasts a visit to another view.
import { signal } from "@preact/signals";
import * as api from "../api";
import { errorText } from "../lib/errors";
import { reloadSettings, updateSettings } from "../settings/store";
import { showError } from "../ui";
import { recheck, setup } from "./readiness";

export interface Step extends Partial<api.DownloadProgress> {
  label: string;
}

export type Install = ReturnType<typeof createInstall>;

function createInstall(firstStep: string, run: (report: (step: Step) => void) => Promise<void>) {
  /** Present while it runs. */
  const step = signal<Step>();
  const error = signal<string>();

  async function start() {
    if (step.peek()) return;
    step.value = { label: firstStep };
    error.value = undefined;
    try {
      await run((next) => (step.value = next));
    } catch (failure) {
      if (failure !== "Download cancelled") error.value = errorText(failure);
    }
    step.value = undefined;
    recheck();
  }

  return { step, error, start };
}

const installerSteps = {
  downloading: "Downloading the transcriber",
  verifying: "Verifying the download",
  extracting: "Unpacking the transcriber",
};

export const transcriberInstall = createInstall(installerSteps.downloading, async (report) => {
  const stop = await api.listen("whisper-cli:install-progress", ({ phase, ...progress }) =>
    report({ label: installerSteps[phase], ...progress }),
  );
  await api.installWhisperCli().finally(stop);
});

function createModelInstall(
  event: "transcript-model-download-progress" | "transcript-tdrz-download-progress",
  download: typeof api.downloadWhisperModel,
) {
  return createInstall("Connecting", async (report) => {
    // Waits for a folder that was typed just now to be saved.
    await reloadSettings();
    const { folder, size } = setup.peek();
    const stop = await api.listen(event, (progress) => report({ label: `Downloading the ${size} model`, ...progress }));
    // The back end refuses an answer too short for a model; this is for a file that went away at once.
    const { found, expectedPath } = await download(folder, size).finally(stop);
    if (!found) throw new Error(`The download finished, but no model is at ${expectedPath}.`);
  });
}

export const modelInstall = createModelInstall("transcript-model-download-progress", api.downloadWhisperModel);

export const speakerModelInstall = createModelInstall("transcript-tdrz-download-progress", api.downloadSpeakerModel);

const pollMs = 2000;
const poll = signal<ReturnType<typeof setInterval>>();

/** The script tells us nothing, so only its files or the user can end the wait. */
export const isAwaitingScript = () => poll.value !== undefined;

export function stopAwaitingScript() {
  clearInterval(poll.peek());
  poll.value = undefined;
}

export async function runSetupScript() {
  await reloadSettings();
  const folder = setup.peek().recordings;
  await api.runSetupScript(folder);
  await updateSettings({ transcript_model_path: folder });

  stopAwaitingScript();
  poll.value = setInterval(async () => {
    try {
      if (await api.checkModelsInstalled(folder)) stopAwaitingScript();
      recheck();
    } catch (error) {
      stopAwaitingScript();
      showError(error);
    }
  }, pollMs);
}
