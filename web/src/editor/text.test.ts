import { EditorState } from "@codemirror/state";
import { expect, test } from "vitest";
import { textOf, unedited } from "../lib/change";
import { decode, editedAfter, encode, replaceDocument } from "./text";

test.each([
  ["a\nb", "new\na\nb"],
  ["\uFEFFa\r\nb\r\n", "\uFEFFnew\r\na\r\nb\r\n"],
  ["a\r\nb\nc\rd", "new\na\r\nb\nc\rd"],
])("adding a line to %j changes nothing else", (text, expected) => {
  const { doc, format } = decode(text);
  const { newDoc } = EditorState.create({ doc }).update({ changes: { from: 0, insert: "new\n" } });
  expect(encode(newDoc, format)).toBe(expected);
});

test.each(["one\ntwo\nthree", "\uFEFFone\ntwo\r\n😀 three", "one\r\ntwo\r\nthree"])(
  "edits of %j are followed, one after another",
  (text) => {
    const { doc, format } = decode(text);
    const edits = [
      [
        { from: 0, insert: "a\r\nb" },
        { from: 2, to: 5 },
        { from: doc.length - 1, to: doc.length, insert: "\n" },
      ],
      [{ from: 1, insert: "typed" }],
      [{ from: 0, to: 3 }],
      [{ from: 4, insert: "x".repeat(70_000) }],
      [{ from: 9, insert: "y" }],
    ];
    let [state, edited] = [EditorState.create({ doc }), unedited(text)];
    for (const changes of edits) {
      const update = state.update({ changes });
      [state, edited] = [update.state, editedAfter(edited, update.changes, update.newDoc, format)];
      expect(textOf(edited)).toBe(encode(state.doc, format));
    }
  },
);

test.each([
  ["a\nb|c", "above\na\nb|c"],
  ["a|\nb", "a|\nb\nbelow"],
  ["a\nb|c\nd", "first\nb|c\nlast"],
  ["a\nlong li|ne", "x|"],
  ["aa|", "a|"],
])("a reload takes %j to %j", (before, after) => {
  const docOf = (marked: string) => decode(marked.replace("|", "")).doc;
  const start = EditorState.create({ doc: docOf(before), selection: { anchor: before.indexOf("|") } });
  const { doc, selection } = start.update(replaceDocument(start, docOf(after))).state;
  expect(`${doc.slice(0, selection.main.head)}|${doc.slice(selection.main.head)}`).toBe(after);
});
