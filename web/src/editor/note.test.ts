import { afterEach, expect, test, vi } from "vitest";
import { createNote } from "./note";

vi.mock("../api");
vi.useFakeTimers();
afterEach(() => void vi.clearAllTimers());

function open() {
  const file = { text: "old" as string | undefined, full: false, meanwhile: () => {} };
  const note = createNote("old", {
    async read() {
      file.meanwhile();
      return file.text ?? Promise.reject("Failed to read file: No such file or directory (os error 2)");
    },
    async write(text) {
      file.meanwhile();
      if (file.full) throw "No space left";
      file.text = text;
    },
  });
  const state = () => [note.text.value, file.text, note.problem.value?.kind];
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
  const { file, note, state } = open();
  if (edit) note.edit(edit);
  file.text = stored;
  await note[step]();
  expect(state()).toEqual(expected);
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
    file.meanwhile = vi
      .fn()
      .mockImplementationOnce(() => {})
      .mockImplementationOnce(() => note.edit("old"));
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
