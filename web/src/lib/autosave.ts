import { signal, type ReadonlySignal } from "@preact/signals";
import { createQueue } from "./queue";
import { beforeQuit } from "./quit";

export interface Autosave<Text> {
  /** The newest text, for as long as it is not saved. */
  draft: ReadonlySignal<Text | undefined>;
  edit(text: Text): void;
  /** Saves now, if there is anything to save. */
  flush(): Promise<void>;
}

/**
 * Saves a text once typing pauses, and before Kvaro quits.
 * `save` reports its own failure and resolves to false; the draft then stays for the next attempt.
 */
export function createAutosave<Text = string>(save: (text: Text) => Promise<boolean>, delayMs = 500): Autosave<Text> {
  const draft = signal<Text>();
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

  function edit(text: Text) {
    draft.value = text;
    // Also tells a quit under way that there is more to save.
    releaseQuit = beforeQuit(flush);
    clearTimeout(timer);
    timer = setTimeout(flush, delayMs);
  }

  return { draft, edit, flush };
}
