import { batch, computed, effect, signal, type ReadonlySignal } from "@preact/signals";
import type { AppSettings } from "../api";
import { errorText } from "../lib/errors";
import { createQueue } from "../lib/queue";
import { settings, updateSettings } from "../settings/store";
import { showError } from "../ui";
import { backEndOf } from "./backEnds";
import type { Vault } from "./vault";

const current = signal<Vault>();
const failure = signal<string>();
const refreshes = signal(0);
const enqueue = createQueue();
let stopWatching: (() => void) | undefined;
const holders = new Set<VaultHolder>();

/** Whatever keeps files of the vault open, as the editor does. */
export interface VaultHolder {
  /** Resolves to false if edits are left that could not be saved. */
  save(): Promise<boolean>;
  /** Called as the vault is switched or closed. */
  close(): void;
}

/** Has `holder` save before a vault is left, and let go of its files as the vault changes. Returns what undoes this. */
export function holdVault(holder: VaultHolder): () => void {
  holders.add(holder);
  return () => void holders.delete(holder);
}

/** The vault that the settings name, once its back end is loaded. */
export const vault: ReadonlySignal<Vault | undefined> = current;

/** Why that vault could not be opened, if it could not. */
export const vaultError: ReadonlySignal<string | undefined> = failure;

/** Whatever shows the vault's content loads it again when this changes. */
export const revision: ReadonlySignal<number> = refreshes;

export function refreshVault() {
  refreshes.value = refreshes.peek() + 1;
}

/** Rejects if the open note has edits that cannot be saved. Call it before whatever would lose them. */
export async function requireSaved() {
  const saved = await Promise.all([...holders].map((holder) => holder.save()));
  if (!saved.every(Boolean)) throw new Error("The open note has changes that are not saved. Settle those first.");
}

/** Changes to the vault that these settings name. */
export async function selectVault(patch: Partial<AppSettings>) {
  await requireSaved();
  await updateSettings(patch);
  await enqueue(refreshVault);
}

/** Starts the watch afresh, as is needed once a folder that had gone is back. */
export function watchVault() {
  return enqueue(async () => {
    stopWatching?.();
    stopWatching = undefined;
    const watched = current.peek();
    try {
      stopWatching = await watched?.watch(refreshVault);
    } catch (error) {
      // That the whole vault is out of reach is for the view to say.
      const report = () => showError(error, "Changes by other programs may show late");
      void watched?.list(watched.root).then(report, () => {});
    }
  });
}

async function open() {
  const chosen = settings.peek();
  const kind = chosen?.vault_type ?? "local";
  let opened: Vault | undefined;
  let error: string | undefined;
  try {
    if (chosen?.vault_path) {
      const backEnd = backEndOf(kind);
      if (!backEnd) throw new Error(`Kvaro cannot open a vault of the type “${kind}”.`);
      opened = await backEnd.load(chosen.vault_path);
    }
  } catch (reason) {
    error = errorText(reason);
  }
  batch(() => {
    for (const holder of holders) holder.close();
    current.value = opened;
    failure.value = error;
  });
  void watchVault();
}

/** Has `vault` follow the settings from now on. */
export function followSettings() {
  const identity = computed(() => `${settings.value?.vault_type ?? "local"} ${settings.value?.vault_path}`);
  effect(() => void (identity.value && enqueue(open)));
  addEventListener("focus", refreshVault);
}
