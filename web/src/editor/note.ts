import { batch, computed, signal } from "@preact/signals";
import { createAutosave } from "../lib/autosave";
import { errorText } from "../lib/errors";
import { createQueue } from "../lib/queue";

export interface NoteStorage {
  read(): Promise<string>;
  write(text: string): Promise<void>;
}

/** What keeps a note from being in step with its file. */
export type Problem = { kind: "changed" | "deleted" } | { kind: "unreadable" | "unwritable"; reason: string };

export type Note = ReturnType<typeof createNote>;

const isMissing = (error: unknown) => errorText(error).endsWith("(os error 2)");
export const isNotText = (error: unknown) => errorText(error).endsWith("did not contain valid UTF-8");

/** A text being edited, kept in step with a file that others change too. Neither side's work is replaced unasked. */
export function createNote(initial: string, storage: NoteStorage) {
  const text = signal(initial);
  /** What the file held when the edits began. */
  const base = signal(initial);
  const problem = signal<Problem>();
  const unsaved = computed(() => text.value !== base.value);
  const enqueue = createQueue();
  const autosave = createAutosave(() => enqueue(saveEdits));

  function adopt(stored: string) {
    batch(() => {
      text.value = base.value = stored;
      problem.value = undefined;
    });
  }

  async function read(): Promise<string | undefined> {
    try {
      return await storage.read();
    } catch (error) {
      problem.value = isMissing(error) ? { kind: "deleted" } : { kind: "unreadable", reason: errorText(error) };
    }
  }

  async function write() {
    const written = text.peek();
    try {
      await storage.write(written);
      base.value = written;
      problem.value = undefined;
    } catch (error) {
      problem.value = { kind: "unwritable", reason: errorText(error) };
    }
  }

  /** Resolves to whether a write would now replace nothing that the user has not seen. */
  async function compare(): Promise<boolean> {
    const stored = await read();
    if (stored === undefined) return false;
    if (!unsaved.peek() || stored === text.peek()) {
      adopt(stored);
    } else if (stored !== base.peek()) {
      problem.value = { kind: "changed" };
      return false;
    } else if (problem.peek()?.kind !== "unwritable") {
      problem.value = undefined;
    }
    return true;
  }

  // Not every change is announced, so the file is looked at before each write.
  async function saveEdits(): Promise<boolean> {
    if ((unsaved.peek() || problem.peek()) && (await compare()) && unsaved.peek()) await write();
    return !unsaved.peek();
  }

  return {
    text: computed(() => text.value),
    problem: computed(() => problem.value),
    unsaved,

    edit(edited: string) {
      text.value = edited;
      autosave.edit(edited);
    },

    /** Resolves to false if edits could not be saved. What is typed meanwhile is saved too. */
    save: () =>
      enqueue(async () => {
        // Typing during a write leaves edits over, which is no failure.
        while (!(await saveEdits()) && !problem.peek()) continue;
        return !unsaved.peek();
      }),

    /** Takes in what has happened to the file. */
    async refresh() {
      const wasHeldBack = problem.peek();
      await enqueue(compare);
      if (wasHeldBack && !problem.peek()) await enqueue(saveEdits);
    },

    /** Writes the text whatever has become of the file. */
    overwrite: () => enqueue(write),

    discardEdits: () =>
      enqueue(async () => {
        adopt(base.peek());
        await compare();
      }),
  };
}
