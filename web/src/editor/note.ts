import { batch, computed, signal } from "@preact/signals";
import { createAutosave } from "../lib/autosave";
import { errorText } from "../lib/errors";
import { createQueue } from "../lib/queue";
import { changeBetween, changeFrom, isSameText, textOf, unedited, type Change, type Edited } from "../lib/change";

export interface NoteStorage {
  read(): Promise<string>;
  /** Resolves to the stamp of what it wrote, where there is one. */
  write(text: string): Promise<string | void>;
  /** Changes with each write to the file, by anyone: while it stays, the file holds what it held. Rejects if gone. */
  stamp?(): Promise<string>;
  /**
   * Makes one change to the file while it keeps `stamp`, and resolves to the stamp of what it wrote. Rejects otherwise,
   * having changed nothing. A long note's save then costs what was typed, not the whole note.
   */
  patch?(change: Change, stamp: string): Promise<string>;
}

/** What the file held, and its stamp then if that is known. */
interface Stored {
  content: Edited;
  stamp?: string;
}

/** What keeps a note from being in step with its file. */
export type Problem = { kind: "changed" | "deleted" } | { kind: "unreadable" | "unwritable"; reason: string };

export type Note = ReturnType<typeof createNote>;

const isMissing = (error: unknown) => errorText(error).endsWith("(os error 2)");
export const isNotText = (error: unknown) => errorText(error).endsWith("did not contain valid UTF-8");

/**
 * A text being edited, kept in step with a file that others change too. Neither side's work is replaced unasked.
 * Each text is held as it was made and told apart by identity, as a signal of strings compares them by what they hold.
 */
export function createNote(initial: string, storage: NoteStorage, initialStamp?: string) {
  const content = signal(unedited(initial));
  /** What the file held when the edits began. */
  const base = signal(content.peek());
  /** The file's stamp while it held `base`. */
  let baseStamp = initialStamp;
  const problem = signal<Problem>();
  const unsaved = computed(() => !isSameText(content.value, base.value));
  const enqueue = createQueue();
  const autosave = createAutosave<Edited>(() => enqueue(saveEdits));

  function adopt(stored: Stored) {
    batch(() => {
      content.value = base.value = stored.content;
      baseStamp = stored.stamp;
      problem.value = undefined;
    });
  }

  const stampNow = () => storage.stamp?.().catch(() => undefined);

  async function read(): Promise<Stored | undefined> {
    try {
      // A stamp that a write changes meanwhile is not the text's.
      const before = await stampNow();
      const text = await storage.read();
      const after = before && (await stampNow());
      return { content: unedited(text), stamp: before === after ? after : undefined };
    } catch (error) {
      problem.value = isMissing(error) ? { kind: "deleted" } : { kind: "unreadable", reason: errorText(error) };
    }
  }

  // Reading a long note back at each save and at the watcher's news of it would cost as much as the note.
  async function readIfChanged(): Promise<Stored | undefined> {
    if (baseStamp !== undefined && (await stampNow()) === baseStamp) return { content: base.peek(), stamp: baseStamp };
    return read();
  }

  async function write(whole = false) {
    const written = content.peek();
    const against = whole || !storage.patch ? undefined : baseStamp;
    const change = () => changeFrom(base.peek(), written) ?? changeBetween(textOf(base.peek()), textOf(written));
    try {
      const stamp = await (against === undefined ? storage.write(textOf(written)) : storage.patch!(change(), against));
      base.value = written;
      baseStamp = stamp || undefined;
      problem.value = undefined;
    } catch (error) {
      if (against === undefined) {
        problem.value = { kind: "unwritable", reason: errorText(error) };
        return;
      }
      // The file is not what the change was made to: it is read, and written whole if it still holds the base.
      baseStamp = undefined;
      if ((await compare()) && unsaved.peek()) await write(true);
    }
  }

  /** Resolves to whether a write would now replace nothing that the user has not seen. */
  async function compare(): Promise<boolean> {
    const stored = await readIfChanged();
    if (stored === undefined) return false;
    if (!unsaved.peek() || isSameText(stored.content, content.peek())) {
      adopt(stored);
    } else if (!isSameText(stored.content, base.peek())) {
      problem.value = { kind: "changed" };
      return false;
    } else {
      baseStamp = stored.stamp;
      if (problem.peek()?.kind !== "unwritable") problem.value = undefined;
    }
    return true;
  }

  // Not every change is announced, so the file is looked at before each write.
  async function saveEdits(): Promise<boolean> {
    if ((unsaved.peek() || problem.peek()) && (await compare()) && unsaved.peek()) await write();
    return !unsaved.peek();
  }

  return {
    /** The text, as it was made: see `textOf`. */
    content: computed(() => content.value),
    problem: computed(() => problem.value),
    unsaved,

    /** Given how the text was made from one given before, a long one is compared and saved at the cost of the edits. */
    edit(typed: string | Edited) {
      content.value = typeof typed === "string" ? unedited(typed) : typed;
      autosave.edit(content.peek());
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
    overwrite: () => enqueue(() => write(true)),

    discardEdits: () =>
      enqueue(async () => {
        adopt({ content: base.peek(), stamp: baseStamp });
        await compare();
      }),
  };
}
