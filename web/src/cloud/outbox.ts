import { computed, signal } from "@preact/signals";
import { errorText } from "../lib/errors";
import { createQueues } from "../lib/queue";
import type { VaultEntry } from "../vault/vault";

/** An edit that the service does not have yet. One with neither `text` nor `base64` is kept by the mirror alone. */
export interface Edit {
  file: VaultEntry;
  localPath: string;
  text?: string;
  base64?: string;
  /** Why it waits for the user. Without this it is on its way. */
  obstacle?: string;
}

/** Holds each file's latest edit until it is uploaded: in the page's storage, since a reboot may empty the mirror. */
export function createOutbox(workspace: string, upload: (edit: Edit) => Promise<unknown>) {
  const prefix = `unsent ${JSON.stringify(workspace)} `;
  const edits = signal<Edit[]>(restore());
  const enqueue = createQueues();

  function restore() {
    const keys = Array.from({ length: localStorage.length }, (_, index) => localStorage.key(index)!);
    return keys
      .filter((key) => key.startsWith(prefix))
      .map((key): Edit => ({ obstacle: "Its upload was interrupted.", ...JSON.parse(localStorage.getItem(key)!) }));
  }

  const find = (id: string) => edits.value.find(({ file }) => file.id === id);
  const without = (id: string) => edits.peek().filter(({ file }) => file.id !== id);

  function keep(edit: Edit) {
    const key = prefix + edit.file.id;
    edits.value = [...without(edit.file.id), edit];
    try {
      localStorage.setItem(key, JSON.stringify(edit));
    } catch {
      // The storage takes only a few megabytes.
      localStorage.setItem(key, JSON.stringify({ ...edit, text: undefined, base64: undefined }));
    }
  }

  function drop(id: string) {
    edits.value = without(id);
    localStorage.removeItem(prefix + id);
  }

  /** Never rejects: a failure becomes the edit's obstacle. */
  const send = (id: string) =>
    enqueue(id, async () => {
      const edit = find(id);
      if (!edit) return;
      const obstacle = await upload(edit).then(() => undefined, errorText);
      // A newer edit has a turn of its own.
      if (find(id) !== edit) return;
      if (obstacle === undefined) drop(id);
      else keep({ ...edit, obstacle });
    });

  return {
    held: computed(() => edits.value.filter(({ obstacle }) => obstacle !== undefined)),
    find,
    keep,
    drop,
    send,
    /** Waits for the uploads that are under way. */
    settle: () => Promise.all(edits.peek().map(({ file }) => enqueue(file.id, () => {}))),
  };
}
