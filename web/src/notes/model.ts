import { batch, computed, signal } from "@preact/signals";
import { errorText } from "../lib/errors";
import { createQueue } from "../lib/queue";
import { showError } from "../ui";
import type { Vault, VaultEntry } from "../vault/vault";

export interface Row {
  entry: VaultEntry;
  depth: number;
  expanded?: boolean;
  /** Where a search result lies. */
  location?: string;
}

/** The entries of each open folder, by its id. */
type Listings = ReadonlyMap<string, VaultEntry[]>;

export type TreeModel = ReturnType<typeof createTreeModel>;

/** What is known of a vault's folders. Only those that are open are ever listed. */
export function createTreeModel(vault: Vault) {
  const listings = signal<Listings>(new Map());
  const error = signal<string>();
  const cursor = signal<VaultEntry>();
  const query = signal("");
  const parents = new Map<string, VaultEntry>();
  const enqueue = createQueue();
  let waitingReload: Promise<void> | undefined;

  const rows = computed(() => {
    const open = listings.value;
    const found: Row[] = [];
    (function add(folder: VaultEntry, depth: number) {
      for (const entry of open.get(folder.id) ?? []) {
        const expanded = entry.isFolder ? open.has(entry.id) : undefined;
        found.push({ entry, depth, expanded });
        if (expanded) add(entry, depth + 1);
      }
    })(vault.root, 0);
    return found;
  });

  async function list(folder: VaultEntry) {
    const entries = await vault.list(folder);
    for (const { id } of entries) parents.set(id, folder);
    return entries;
  }

  /** Lists a folder and the open ones below it. From the top down, so that one that has gone is not asked for. */
  async function listOpen(folder: VaultEntry, into: Map<string, VaultEntry[]>) {
    const entries = await list(folder);
    into.set(folder.id, entries);
    const open = entries.filter(({ id, isFolder }) => isFolder && listings.peek().has(id));
    await Promise.all(open.map((entry) => listOpen(entry, into).catch(showError)));
  }

  async function reloadNow() {
    waitingReload = undefined;
    const fresh = new Map<string, VaultEntry[]>();
    const failure = await listOpen(vault.root, fresh).then(() => undefined, errorText);
    batch(() => {
      error.value = failure;
      if (failure === undefined) listings.value = fresh;
    });
  }

  async function open(folder: VaultEntry) {
    const entries = await list(folder);
    listings.value = new Map(listings.peek()).set(folder.id, entries);
    return entries;
  }

  async function toggleNow(folder: VaultEntry) {
    const others = new Map(listings.peek());
    if (others.delete(folder.id)) listings.value = others;
    else await open(folder);
  }

  /** The names that lead from the root to an entry, with its own. */
  function trailOf(entry: VaultEntry): string[] {
    if (entry.id === vault.root.id) return [];
    const parent = parents.get(entry.id);
    return [...(parent ? trailOf(parent) : (vault.locate?.(entry) ?? [])), entry.name];
  }

  async function revealNow(trail: string[]) {
    let entry: VaultEntry | undefined = vault.root;
    for (const name of trail) {
      entry = (await open(entry)).find((candidate) => candidate.name === name);
      if (!entry) return;
    }
    return (cursor.value = entry);
  }

  return {
    vault,
    rows,
    /** The entry that the keys act on. */
    cursor,
    query,
    /** Why the root cannot be listed. */
    error,
    loaded: computed(() => listings.value.has(vault.root.id)),
    trailOf,
    parentOf: (entry: VaultEntry) => parents.get(entry.id),
    /** The folder that takes what is made or dropped at an entry. */
    folderAt: (entry?: VaultEntry) => (entry?.isFolder ? entry : (entry && parents.get(entry.id)) || vault.root),
    /** Calls that pile up behind a slow listing share one reload. */
    reload: () => (waitingReload ??= enqueue(reloadNow)),
    toggle: (folder: VaultEntry) => enqueue(() => toggleNow(folder)),
    /** Opens the folders along a trail, and puts the cursor on the entry at its end, if there is one. */
    reveal: (trail: string[]) => enqueue(() => revealNow(trail)),
  };
}
