import { expect, test } from "vitest";
import { applyChange, changeBetween, changeFrom, isSame, textOf, unedited, withEdit, type Edited } from "./change";

test.each([
  ["", "", { from: 0, to: 0, insert: "" }],
  ["abc", "abc", { from: 3, to: 3, insert: "" }],
  ["abc", "abxc", { from: 2, to: 2, insert: "x" }],
  ["abc", "", { from: 0, to: 3, insert: "" }],
  ["aaaa", "aaa", { from: 3, to: 4, insert: "" }],
  // A face's pair and another's share their first unit, which stays with its character.
  ["a😀b", "a😁b", { from: 1, to: 3, insert: "😁" }],
  ["😀", "😀x", { from: 2, to: 2, insert: "x" }],
  ["x😀", "😀", { from: 0, to: 1, insert: "" }],
  // Not the least change, which would begin within the pair, but one that keeps it whole.
  ["\uD83D\uDE00", "\uD83D\uDE01\uD83D\uDE00", { from: 0, to: 2, insert: "\uD83D\uDE01\uD83D\uDE00" }],
])("%j becomes %j", (before, after, change) => {
  expect(changeBetween(before, after)).toEqual(change);
  expect(applyChange(before, change)).toBe(after);
});

test("a long text's change is found wherever it falls, by however many stretches", () => {
  const long = "A line of a long note, with é and 😀.\n".repeat(30_000);
  for (const at of [0, 1, 65_535, 65_536, 65_537, 500_000, long.length - 1, long.length]) {
    for (const [cut, insert] of [
      [0, "x"],
      [3, ""],
      [70_000, "typed"],
    ] as const) {
      const after = long.slice(0, at) + insert + long.slice(at + cut);
      const change = changeBetween(long, after);
      expect(applyChange(long, change), `${cut} cut at ${at}`).toBe(after);
      expect(change.to - change.from + change.insert.length).toBeLessThanOrEqual(cut + insert.length + 2);
    }
  }
});

test("edits made one after another hold what the text holds, and tell how it differs from an earlier one", () => {
  // A fixed sequence of edits at random places: near each other, far apart, long and undoing each other.
  let seed = 7;
  const random = (below: number) => (seed = (seed * 48_271) % 2_147_483_647) % below;
  const start = "Some words, é and 😀, of a note.\n".repeat(3_000);
  let [text, edited] = [start, unedited(start)];
  const kept: [string, Edited][] = [[text, edited]];
  for (let step = 0; step < 400; step++) {
    const near = kept.at(-1)![1].change.from;
    const from = Math.min(random(4) ? near + random(40) : random(text.length), text.length);
    const to = Math.min(from + (random(3) ? 0 : random(step % 50 ? 20 : 70_000)), text.length);
    const edit = { from, to, insert: ["", "a", "typed words", "😁"][random(4)] ?? "" };
    [text, edited] = [applyChange(text, edit), withEdit(edited, edit)];
    expect(textOf(edited)).toBe(text);
    kept.push([text, edited]);
  }
  let compared = 0;
  for (const [before, earlier] of kept.slice(-60)) {
    const change = changeFrom(earlier, edited);
    if (!change) continue;
    compared++;
    expect(applyChange(before, change)).toBe(text);
    expect(isSame(earlier, edited)).toBe(before === text);
  }
  expect(compared).toBeGreaterThan(0);
  // Back where it began, by another way.
  const undone = withEdit(edited, { from: 0, to: text.length, insert: start });
  expect([textOf(undone), isSame(unedited(start), undone)]).toEqual([start, undefined]);
});
