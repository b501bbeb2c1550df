import { signal, type ReadonlySignal } from "@preact/signals";
import { createQueue } from "./queue";
import { beforeQuit } from "./quit";

export interface Autosave {
  /** The newest text, for as long as it is not saved. */
  draft: ReadonlySignal<string | undefined>;
  edit(text: string): void;
  /** Saves now, if there is anything to save. */
  flush(): Promise<void>;
}

/**
 * Saves a text once typing pauses, and before Kvaro quits.
 * `save` reports its own failure and resolves to false; the draft then stays for the next attempt.
 */
export function createAutosave(save: (text: string) => Promise<boolean>, delayMs = 500): Autosave {
  const draft = signal<string>();
  const enqueue = createQueue();
  let timer: ReturnType<typeof setTimeout> | undefined;
  let releaseQuit: (() => void) | undefined;

  function flush() {
    clearTimeout(timer);
    return enqueue(async () => {
      const text = draft.peek();
      if (text === undefined || !(await save(text)) || draft.peek() !== text) return;
      draft.value = undefined;
      releaseQuit?.();
    });
  }

  function edit(text: string) {
    draft.value = text;
    // Also tells a quit under way that there is more to save.
    releaseQuit = beforeQuit(flush);
    clearTimeout(timer);
    timer = setTimeout(flush, delayMs);
  }

  return { draft, edit, flush };
}
