// @vitest-environment jsdom
import { ensureSyntaxTree, HighlightStyle, syntaxTree } from "@codemirror/language";
import { EditorState } from "@codemirror/state";
import { highlightTree, tags } from "@lezer/highlight";
import { EditorView } from "@codemirror/view";
import { expect, test, vi } from "vitest";
import { highlightNote, markdown, markdownLanguage, noteLanguage } from "./markdown";
import { isParsedWhole } from "./stretches";

/** Blocks that reach across blank lines or depend on what precedes them, where a tree taken over is easily wrong. */
const blocks = [
  "## A heading\n\nSome *words* about the day, with a [link](other.md) and `code`.\n\n",
  "- one\n- two\n\n  still two\n\n- three\n\n",
  "> quoted\nlazy line\n\n> again\n\n",
  "```js\nlet a = 1;\n\n\nlet b = 2;\n```\n\n",
  "    indented code\n\n    more of it\n\n",
  "| a | b |\n|---|---|\n| 1 | 2 |\n\n",
  "<div>\nhtml\n\n</div>\n\n",
  "1. first\n2. second\n   - nested\n\nSetext\n======\n\n",
];
const note = Array.from({ length: 800 }, (_, index) => blocks[(index * 5) % blocks.length]).join("");

const parsed = (state: EditorState) => ensureSyntaxTree(state, state.doc.length, 1e9)!;

/** A fixed sequence of inserts and deletes, all over the note and at its end. */
function* edits(length: () => number) {
  let seed = 7;
  const next = (below: number) => ((seed = (seed * 48271) % 2147483647) % below) as number;
  const inserts = ["x", "\n", "\n\n", "```", "- ", "> ", "    ", "#", "|"];
  for (let step = 0; step < 120; step++) {
    const from = step % 3 ? next(length() + 1) : length();
    const to = step % 4 ? from : Math.min(length(), from + next(40));
    yield { from, to, insert: inserts[next(inserts.length)] };
  }
}

test("a note parsed again after each edit has the tree of the same text parsed afresh", () => {
  let state = EditorState.create({ doc: note, extensions: noteLanguage });
  parsed(state);
  for (const edit of edits(() => state.doc.length)) {
    state = state.update({ changes: edit }).state;
    const fresh = markdownLanguage.parser.parse(state.doc.toString());
    expect(parsed(state).toString(), JSON.stringify(edit)).toBe(fresh.toString());
  }
  // A hundred and twenty parses of a long note: seconds on a busy computer, and no measure of speed.
}, 60_000);

type Node = { readonly children?: readonly unknown[] };

/** The subtrees that are new in `tree`, which are what the parse of an edit has had to build. */
function newNodes(tree: Node, old: Set<unknown>): number {
  if (old.has(tree) || !tree.children) return 0;
  return 1 + tree.children.reduce<number>((sum, child) => sum + newNodes(child as Node, old), 0);
}

function allNodes(tree: Node, into = new Set<unknown>()) {
  into.add(tree);
  for (const child of tree.children ?? []) allNodes(child as Node, into);
  return into;
}

test("a key at the end of a long note builds a few nodes, not some for each block before it", () => {
  // With no line at the margin after a blank line that starts a paragraph or a heading, the note is one stretch,
  // whose blocks the parser takes again by themselves.
  const stretchless = Array.from({ length: 16_000 }, (_, index) =>
    index % 2 ? "- one\n- two\n\n" : "> a quote\n\n",
  ).join("");
  for (const text of [note.repeat(20), stretchless]) {
    let state = EditorState.create({ doc: text, extensions: noteLanguage });
    const before = allNodes(parsed(state) as Node);
    state = state.update({ changes: { from: state.doc.length, insert: "x" } }).state;
    expect(newNodes(parsed(state) as Node, before)).toBeLessThan(1600);
  }
});

test("a note's highlighting from any point to any other is the library's own", () => {
  const style = HighlightStyle.define([
    { tag: tags.heading1, class: "h1" },
    { tag: [tags.heading, tags.strong], class: "strong" },
    { tag: [tags.emphasis, tags.quote], class: "slant" },
    { tag: [tags.monospace, tags.list], class: "code" },
    { tag: [tags.link, tags.url, tags.processingInstruction, tags.contentSeparator], class: "mark" },
  ]);
  const tree = parsed(EditorState.create({ doc: note, extensions: noteLanguage }));
  const spans = (highlight: (put: (from: number, to: number, name: string) => void) => void) => {
    const found: unknown[] = [];
    highlight((from, to, name) => found.push([from, to, name]));
    return found;
  };
  const points = [0, 1, 13, 90, note.length / 2, note.length - 30, note.length].map(Math.floor);
  for (const from of points)
    for (const to of points.filter((point) => point > from)) {
      const expected = spans((put) => highlightTree(tree, style, put, from, to));
      expect(expected.length).toBeGreaterThan(0);
      expect(
        spans((put) => highlightNote(tree, style, put, from, to)),
        `${from} to ${to}`,
      ).toEqual(expected);
    }
});

test("a long note opened at its top is parsed to its end before anything is asked of it", async () => {
  const long = note.repeat(8);
  const view = new EditorView({ doc: long, extensions: [markdown], parent: document.body });
  expect(syntaxTree(view.state).length).toBeLessThan(long.length);
  await vi.waitFor(() => expect(isParsedWhole(syntaxTree(view.state), long.length)).toBe(true), { timeout: 20_000 });
  const afresh = parsed(EditorState.create({ doc: long, extensions: markdownLanguage }));
  expect(syntaxTree(view.state).toString()).toBe(afresh.toString());
  view.destroy();
}, 30_000);
