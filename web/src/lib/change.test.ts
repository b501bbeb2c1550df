import { expect, test } from "vitest";
import { applyChange, changeBetween } from "./change";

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
