import { expect, test, vi } from "vitest";
import { createAutosave } from "./autosave";
import { prepareToQuit } from "./quit";

vi.mock("../api");
vi.useFakeTimers();

test("saves once typing pauses, and keeps what is typed during the save", async () => {
  const saved: string[] = [];
  const autosave = createAutosave(async (text) => {
    saved.push(text);
    if (text === "ab") autosave.edit("abc");
    return true;
  });
  autosave.edit("a");
  autosave.edit("ab");

  await vi.advanceTimersToNextTimerAsync();
  expect(autosave.draft.value).toBe("abc");
  await vi.advanceTimersToNextTimerAsync();
  expect(autosave.draft.value).toBeUndefined();
  expect(saved).toEqual(["ab", "abc"]);
});

test("a draft that could not be saved stays, and is tried again before quitting", async () => {
  const save = vi.fn().mockResolvedValueOnce(false).mockResolvedValue(true);
  const autosave = createAutosave(save);
  autosave.edit("");
  await autosave.flush();
  expect(autosave.draft.value).toBe("");

  await Promise.all([prepareToQuit(), vi.runAllTimersAsync()]);
  expect(save.mock.calls).toEqual([[""], [""]]);
  expect(autosave.draft.value).toBeUndefined();
});
