import { h } from "preact";
import * as api from "../api";
import { nameTaken, type Vault, type VaultEntry } from "../vault/vault";
import { HeldEdits } from "./HeldEdits";
import { createMirror } from "./mirror";
import type { Remote } from "./remote";

export type { Remote };

const fold = (name: string) => name.normalize().toLowerCase();

const inTreeOrder = (one: VaultEntry, other: VaultEntry) =>
  Number(other.isFolder) - Number(one.isFolder) || one.name.localeCompare(other.name);

/** A vault on a cloud service, worked on through local copies. */
export function createCloudVault(remote: Remote): Vault {
  const mirror = createMirror(remote);
  const { outbox } = mirror;
  const parents = new Map<string, VaultEntry>();

  async function list(folder: VaultEntry) {
    const entries = await remote.list(folder);
    for (const { id } of entries) parents.set(id, folder);
    return [...entries].sort(inTreeOrder);
  }

  const named = (entries: VaultEntry[], name: string) =>
    entries.find((entry) => entry.name === name) ?? entries.find((entry) => fold(entry.name) === fold(name));

  // Left to itself, a service would overwrite the namesake or keep both.
  async function requireFree(folder: VaultEntry, name: string, renamed?: VaultEntry) {
    const others = (await list(folder)).filter(({ id }) => id !== renamed?.id);
    const namesake = named(others, name);
    if (namesake) throw new Error(namesake.isFolder ? nameTaken(name) : "File already exists");
  }

  /** Rejects if an edit is held back: that of the given file, or else any. */
  async function requireUploaded(entry = remote.root) {
    await outbox.settle();
    const edit = outbox.held.peek().find(({ file }) => entry.isFolder || file.id === entry.id);
    if (edit) throw new Error(`“${edit.file.name}” has changes that are not uploaded. Upload or discard them first.`);
  }

  async function copyInto(folder: VaultEntry, present: VaultEntry[], { name, path, is_dir }: api.FileTreeNode) {
    const namesake = named(present, name);
    if (namesake && (namesake.isFolder !== is_dir || remote.isReadOnly?.(namesake))) throw new Error(nameTaken(name));
    if (is_dir) return copyContent(path, namesake ?? (await remote.createFolder(folder, name)));

    const base64 = await api.readFileBase64(path);
    if (!namesake) return void (await remote.uploadNew(folder, name, base64));
    await outbox.settle();
    await remote.replace(namesake, base64);
    await mirror.forget(namesake.id);
  }

  async function copyContent(source: string, folder: VaultEntry): Promise<void> {
    const [present, children] = await Promise.all([list(folder), api.gitReadDirectory(source)]);
    const twin = children.find(({ name }, index) => index !== children.findIndex((c) => fold(c.name) === fold(name)));
    if (twin) throw new Error(`${source} holds “${twin.name}” twice, in upper and lower case. Rename one first.`);
    for (const child of children) await copyInto(folder, present, child);
  }

  return {
    kind: remote.kind,
    name: remote.name,
    workspace: remote.workspace,
    root: remote.root,

    list,
    has: async (folder, name) => named(await list(folder), name) !== undefined,

    fetch: mirror.fetch,
    save: mirror.save,
    isReadOnly: remote.isReadOnly,
    uploadState(file) {
      const edit = outbox.find(file.id);
      return edit && (edit.obstacle === undefined ? "uploading" : "held");
    },

    async createFile(folder, name, text = "") {
      await requireFree(folder, name);
      return remote.createFile(folder, name, text);
    },

    async createFolder(folder, name) {
      await requireFree(folder, name);
      return remote.createFolder(folder, name);
    },

    // An id may be a path, and then an edit would be uploaded under the old name.
    async rename(entry, name) {
      await requireUploaded(entry);
      const folder = parents.get(entry.id);
      if (folder) await requireFree(folder, name, entry);
      const renamed = await remote.rename(entry, name);
      await mirror.forget(entry.id);
      return renamed;
    },

    async remove(entry) {
      await (entry.isFolder ? requireUploaded() : outbox.settle());
      await remote.remove(entry);
      await mirror.forget(entry.id);
    },

    copyIn: async (folder, source) => copyInto(folder, await list(folder), await api.getFileInfo(source)),

    watch: mirror.watch,

    // The assistant's scripts download into the mirror, and know nothing of the edits that wait there.
    async prepareChat() {
      await requireUploaded();
      return remote.prepareChat();
    },

    Footer: () => h(HeldEdits, { mirror }),
  };
}
