import { signal, type ReadonlySignal } from "@preact/signals";
import * as api from "../api";
import { errorText } from "../lib/errors";
import { createQueue } from "../lib/queue";
import { beforeQuit } from "../lib/quit";

type Patch = Partial<api.AppSettings>;

const loaded = signal<api.AppSettings>();
const failure = signal<string>();
const enqueue = createQueue();

/** What was last loaded or saved; undefined until a load has succeeded. */
export const settings: ReadonlySignal<api.AppSettings | undefined> = loaded;

/** Why the last load failed, if it did. The frame shows it. */
export const settingsError: ReadonlySignal<string | undefined> = failure;

async function load() {
  try {
    const fresh = await api.loadSettings();
    failure.value = undefined;
    return fresh;
  } catch (error) {
    failure.value = errorText(error);
    throw error;
  }
}

/** Call this after a command that changes the settings itself. It never rejects: see `settingsError`. */
export function reloadSettings(): Promise<void> {
  return enqueue(async () => void (loaded.value = await load())).catch(() => {});
}

/**
 * Saves some keys; an undefined value removes its key. Rejects if nothing was saved.
 *
 * The back end writes the file too, when it renews a token for one, so the change is applied to a fresh copy.
 * That also keeps a file that cannot be read from being saved over.
 */
export function updateSettings(change: Patch | ((current: api.AppSettings) => Patch)): Promise<void> {
  return enqueue(async () => {
    const current = await load();
    const changed = { ...current, ...(typeof change === "function" ? change(current) : change) };
    await api.saveSettings(changed);
    loaded.value = changed;
  });
}

/** Resolves once every change made so far is saved or has failed, for what reads the file in the back end. */
export const settingsSaved = () => enqueue(() => {});

beforeQuit(settingsSaved);
