import { expect, test } from "vitest";
import { conflictingPassages, hasMarkers } from "./markers";

const both = { mine: "a\n", theirs: "b\n" };

test.each([
  ["Heading\n=======\n> > quoted <<<<<<< HEAD\n", false, []],
  ["half mended\n>>>>>>> main\n", true, []],
  ["<<<<<<< HEAD\r\na\r\n=======\r\nb\r\n>>>>>>> main\r\n", true, [both]],
  ["<<<<<<< HEAD\na\n||||||| base\nold\n=======\nb\n>>>>>>> main\n", true, [both]],
  ["<<<<<<< HEAD\n=======\nb\n>>>>>>> main\ntext\n".repeat(2), true, Array(2).fill({ ...both, mine: "" })],
])("finds the conflicts of %j", (text, marked, passages) => {
  expect(hasMarkers(text)).toBe(marked);
  expect(conflictingPassages(text)).toEqual(passages);
});
