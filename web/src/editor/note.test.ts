import { afterEach, expect, test, vi } from "vitest";
import { applyChange, textOf, withEdit, type Change } from "../lib/change";
import { createNote } from "./note";

vi.mock("../api");
vi.useFakeTimers();
afterEach(() => void vi.clearAllTimers());

/** A file that counts its whole reads. A stamped one gives a new stamp at each write, by whoever writes. */
function open({ stamped = true, initial = "old" } = {}) {
  let [stored, version] = [initial as string | undefined, 0];
  const file = {
    get text() {
      return stored;
    },
    set text(text) {
      [stored, version] = [text, version + 1];
    },
    full: false,
    reads: 0,
    /** Characters sent to it by writes and patches. */
    sent: 0,
    meanwhile: () => {},
    writing: () => {},
  };
  const missing = () => Promise.reject("Failed to read file: No such file or directory (os error 2)");
  const stamp = async () => (file.text === undefined ? missing() : `stamp ${version}`);
  const note = createNote(
    initial,
    {
      async read() {
        file.meanwhile();
        file.reads++;
        return file.text ?? missing();
      },
      async write(text) {
        file.meanwhile();
        file.writing();
        if (file.full) throw "No space left";
        file.text = text;
        file.sent += text.length;
        return stamped ? stamp() : undefined;
      },
      stamp: stamped ? stamp : undefined,
      patch: stamped
        ? async (change, expected) => {
            file.meanwhile();
            file.writing();
            if (file.full) throw "No space left";
            if (file.text === undefined || (await stamp()) !== expected) throw "It has changed since it was read";
            file.text = applyChange(file.text, change);
            file.sent += change.insert.length;
            return stamp();
          }
        : undefined,
    },
    stamped ? "stamp 0" : undefined,
  );
  const state = () => [textOf(note.content.value), file.text, note.problem.value?.kind];
  return { file, note, state };
}

test.each([
  // edit, the file, step, then the note, the file and the problem
  [undefined, "theirs", "refresh", ["theirs", "theirs", undefined]],
  [undefined, undefined, "refresh", ["old", undefined, "deleted"]],
  [undefined, "theirs", "save", ["old", "theirs", undefined]],
  ["mine", "old", "refresh", ["mine", "old", undefined]],
  ["mine", "old", "save", ["mine", "mine", undefined]],
  ["same", "same", "save", ["same", "same", undefined]],
  ["mine", "theirs", "refresh", ["mine", "theirs", "changed"]],
  ["mine", "theirs", "save", ["mine", "theirs", "changed"]],
  ["mine", "theirs", "overwrite", ["mine", "mine", undefined]],
  ["mine", "theirs", "discardEdits", ["theirs", "theirs", undefined]],
  ["mine", undefined, "save", ["mine", undefined, "deleted"]],
  ["mine", undefined, "overwrite", ["mine", "mine", undefined]],
] as const)("edited to %s with the file holding %s, on %s", async (edit, stored, step, expected) => {
  for (const stamped of [false, true]) {
    const { file, note, state } = open({ stamped });
    if (edit) note.edit(edit);
    file.text = stored;
    await note[step]();
    expect(state(), stamped ? "stamped" : "read").toEqual(expected);
  }
});

test("a save of a long note reads nothing back while nobody else writes to it, and reads what another wrote", async () => {
  const long = "A line of a long note.\n".repeat(220_000);
  const { file, note, state } = open({ initial: long });
  for (const typed of ["a", "ab", "abc"]) {
    note.edit(long + typed);
    expect(await note.save()).toBe(true);
    // As the watcher's news of our own write has it do.
    await note.refresh();
  }
  expect(file.reads).toBe(0);
  expect(file.text).toBe(long + "abc");
  expect(file.sent).toBe(3);

  file.text = long + "abc, and theirs";
  await note.refresh();
  note.edit(long + "abc, and theirs, and mine");
  expect(await note.save()).toBe(true);
  file.text = "theirs alone";
  note.edit(long + "mine alone");
  expect(await note.save()).toBe(false);
  expect([file.reads, ...state().slice(1)]).toEqual([2, "theirs alone", "changed"]);
});

test("a failed save keeps the edit, and stays on show until one succeeds", async () => {
  const { file, note, state } = open();
  file.full = true;
  note.edit("mine");
  expect(await note.save()).toBe(false);
  await note.refresh();
  expect(state()).toEqual(["mine", "old", "unwritable"]);

  file.full = false;
  expect(await note.save()).toBe(true);
  expect(state()).toEqual(["mine", "mine", undefined]);
});

test("typing during a reload is not replaced by it", async () => {
  const { file, note, state } = open();
  file.text = "theirs";
  file.meanwhile = () => note.edit("mine");
  await note.refresh();
  expect(state()).toEqual(["mine", "theirs", "changed"]);
});

test.each(["save", "autosave"])(
  "typing during a write is saved by the %s, even when it undoes the edit",
  async (way) => {
    const { file, note, state } = open();
    note.edit("mine");
    file.writing = vi.fn().mockImplementationOnce(() => note.edit("old"));
    if (way === "save") expect(await note.save()).toBe(true);
    else await vi.runAllTimersAsync();
    expect(state()).toEqual(["old", "old", undefined]);
  },
);

test("edits held back by a missing file are saved when it returns", async () => {
  const { file, note, state } = open();
  note.edit("mine");
  file.text = undefined;
  await note.save();
  file.text = "old";
  await note.refresh();
  expect(state()).toEqual(["mine", "mine", undefined]);
});

test.each([
  // what another program puts in the file between the look before a save and the save, then the note, file, problem
  ["theirs", ["mine", "theirs", "changed"]],
  // Written again as it was: the file still holds what the edits were made to.
  ["old", ["mine", "mine", undefined]],
] as const)("a save whose file is written to meanwhile by %s is made whole, or held back", async (theirs, expected) => {
  const { file, note, state } = open();
  note.edit("mine");
  file.writing = vi.fn().mockImplementationOnce(() => (file.text = theirs));
  expect(await note.save()).toBe(expected[2] === undefined);
  expect(state()).toEqual(expected);
});

test("a note told how each edit was made saves those edits, and sees when they come back to what was saved", async () => {
  const long = "A line of a long note.\n".repeat(220_000);
  const { file, note, state } = open({ initial: long });
  let edited = note.content.peek();
  const type = (edit: Change) => {
    edited = withEdit(edited, edit);
    note.edit(edited);
  };
  type({ from: long.length, to: long.length, insert: "a" });
  expect(await note.save()).toBe(true);
  type({ from: 5, to: 5, insert: "b" });
  type({ from: 6, to: 6, insert: "c" });
  expect(await note.save()).toBe(true);
  const saved = long.slice(0, 5) + "bc" + long.slice(5) + "a";
  expect([file.text === saved, file.sent, file.reads]).toEqual([true, 3, 0]);

  type({ from: 5, to: 6, insert: "x" });
  expect(note.unsaved.value).toBe(true);
  type({ from: 5, to: 6, insert: "b" });
  expect(note.unsaved.value).toBe(false);
  // Another's write, of the same length, is told apart by reading it.
  file.text = saved.replace("bc", "cb");
  await note.refresh();
  expect(state()[0] === file.text).toBe(true);
});
