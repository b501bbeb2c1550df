import * as api from "../api";
import { createQueues } from "../lib/queue";
import { beforeQuit } from "../lib/quit";
import { exists } from "../vault/local";
import { refreshVault, revision } from "../vault/store";
import type { VaultEntry } from "../vault/vault";
import { createOutbox, type Edit } from "./outbox";
import type { Remote } from "./remote";

/** The editor looks at a file before each save. Short of a refresh, the service is asked no more often than this. */
const freshMs = 15_000;

interface Copy {
  file: VaultEntry;
  localPath: string;
  /** In Base64, what we last put there or found there. Only where outside edits are taken up. */
  seen?: string;
  checked?: { time: number; revision: number };
}

export type Mirror = ReturnType<typeof createMirror>;

/** The local copies of a vault's files. One that holds an edit is never downloaded over. */
export function createMirror(remote: Remote) {
  const copies = new Map<string, Copy>();
  const enqueue = createQueues();
  const outbox = createOutbox(remote.workspace, async ({ file, localPath, text, base64 }) =>
    text === undefined
      ? remote.replace(file, base64 ?? (await api.readFileBase64(localPath)))
      : remote.upload(file, localPath, text),
  );
  const quitting = new Promise<void>((resolve) => beforeQuit(resolve));
  beforeQuit(outbox.settle);

  const now = () => ({ time: Date.now(), revision: revision.peek() });
  const isFresh = ({ checked }: Copy) => checked?.revision === revision.peek() && Date.now() - checked.time < freshMs;

  async function record(file: VaultEntry, localPath: string, checked = copies.get(file.id)?.checked) {
    // A read-only file is an export, which must never go back over its document.
    const seen = remote.watch && !remote.isReadOnly?.(file) ? await api.readFileBase64(localPath) : undefined;
    copies.set(file.id, { file, localPath, seen, checked });
    return localPath;
  }

  async function write({ file, localPath, text, base64 }: Edit) {
    if (text !== undefined) await api.writeFile(localPath, text);
    else if (base64 !== undefined) await api.writeFileBase64(localPath, base64);
    return record(file, localPath);
  }

  /** Resolves to whether there was one. */
  async function takeOutsideEdit(id: string) {
    const copy = copies.get(id);
    if (copy?.seen === undefined) return false;
    const base64 = await api.readFileBase64(copy.localPath).catch(() => undefined);
    if (base64 === undefined || base64 === copy.seen) return false;
    copy.seen = base64;
    const obstacle = remote.uploadsOutsideEdits?.() ? undefined : "It was changed by another program.";
    outbox.keep({ file: copy.file, localPath: copy.localPath, base64, obstacle });
    if (!obstacle) void outbox.send(id);
    return true;
  }

  async function update(file: VaultEntry) {
    await takeOutsideEdit(file.id);
    const known = copies.get(file.id);
    const copy = known && (await exists(known.localPath)) ? known : undefined;
    const edit = outbox.find(file.id);
    if (edit) return copy?.localPath ?? write(edit);
    if (copy?.file.name === file.name && isFresh(copy)) return copy.localPath;

    const checked = now();
    try {
      return await record(file, await remote.download(file), checked);
    } catch (error) {
      // The editor saves nothing to a file that it cannot read, so a failure here would hold its edits back.
      if (!copy) throw error;
      copy.checked = checked;
      return copy.localPath;
    }
  }

  function fetch(file: VaultEntry) {
    const updated = enqueue(file.id, () => update(file));
    const copy = copies.get(file.id);
    // The last save before quitting cannot wait for a download.
    return copy ? Promise.race([updated, quitting.then(() => copy.localPath)]) : updated;
  }

  return {
    outbox,
    fetch,

    /** Resolves once the text is kept on this machine. The upload follows. */
    async save(file: VaultEntry, text: string) {
      if (remote.isReadOnly?.(file)) throw new Error(`“${file.name}” is read-only.`);
      const localPath = copies.get(file.id)?.localPath ?? (await fetch(file));
      const edit = { file, localPath, text, obstacle: outbox.find(file.id)?.obstacle };
      outbox.keep(edit);
      await enqueue(file.id, () => write(edit)).finally(() => void outbox.send(file.id));
    },

    /** Gives up a file's copy and its edit, so that the next fetch downloads it. */
    forget: (id: string) =>
      enqueue(id, () => {
        copies.delete(id);
        outbox.drop(id);
      }),

    async watch() {
      const look = async (id: string) => (await enqueue(id, () => takeOutsideEdit(id))) && refreshVault();
      return (await remote.watch?.((id) => void (copies.has(id) && look(id)))) ?? (() => {});
    },
  };
}
