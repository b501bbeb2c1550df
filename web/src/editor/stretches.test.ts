import { ensureSyntaxTree, Language } from "@codemirror/language";
import { markdownLanguage } from "@codemirror/lang-markdown";
import { EditorState } from "@codemirror/state";
import { TreeFragment, type Tree } from "@lezer/common";
import { expect, test } from "vitest";
import { isParsedWhole, StretchedParser } from "./stretches";

/** Lines that open, close or go on with blocks, among them those that reach across blank lines. */
const lines = [
  "",
  "",
  "",
  "Some *words* about the day, with a [link](other.md) and `code`.",
  "another paragraph line",
  "# A heading",
  "## Another",
  "#tag",
  "- one",
  "- two",
  "  still two",
  "1. first",
  "   - nested",
  "> quoted",
  "lazy line",
  "```js",
  "```",
  "~~~~",
  "    indented code",
  "| a | b |",
  "|---|---|",
  "<!-- a comment",
  "that ends -->",
  "<pre>",
  "</pre>",
  "<div>",
  "<?php",
  "?>",
  "Setext",
  "======",
  "[ref]: /where",
  "\t tab",
  "   ",
];

function noteOf(seed: number, count: number) {
  const next = (below: number) => (seed = (seed * 48271) % 2147483647) % below;
  return Array.from({ length: count }, () => lines[next(lines.length)]).join("\n") + "\n";
}

/** Every named node with where it lies: what the highlighting and the commands read. */
function nodes(tree: Tree) {
  const found: string[] = [];
  tree.iterate({ enter: (node) => void found.push(`${node.name} ${node.from}-${node.to}`) });
  return found;
}

const whole = (text: string) => nodes(markdownLanguage.parser.parse(text));

const stretched = (length: number) =>
  new Language(markdownLanguage.data, new StretchedParser(markdownLanguage.parser, () => null, length), [], "markdown");

const parsed = (state: EditorState) => ensureSyntaxTree(state, state.doc.length, 1e9)!;

test("a note parsed in stretches has the blocks of the same note parsed whole", () => {
  for (const [seed, length] of [
    [1, 40],
    [2, 64],
    [3, 200],
    [4, 1000],
    [5, 64],
    [6, 300],
  ] as const) {
    const note = noteOf(seed, 3000);
    const tree = stretched(length).parser.parse(note);
    expect(tree.length).toBe(note.length);
    expect(nodes(tree), `seed ${seed}, stretches of ${length}`).toEqual(whole(note));
  }
});

test("a note parsed again in stretches after each edit has the blocks of the same note parsed whole", () => {
  let seed = 11;
  const next = (below: number) => (seed = (seed * 48271) % 2147483647) % below;
  const inserts = ["x", "\n", "\n\n", "```", "\n```\n", "- ", "  ", "> ", "    ", "#", "<!--", "-->", "\n\nA", "=", ""];
  let state = EditorState.create({ doc: noteOf(9, 4000), extensions: stretched(100) });
  parsed(state);
  for (let step = 0; step < 300; step++) {
    const length = state.doc.length;
    // Every fifth at the start of a stretch, where what the line becomes may reach back into the stretch before.
    const starts = parsed(state).positions;
    const from = step % 5 === 0 ? starts[next(starts.length)]! : step % 3 ? next(length + 1) : length;
    const to = step % 4 ? from : Math.min(length, from + next(60));
    const edit = { from, to, insert: inserts[next(inserts.length)] };
    state = state.update({ changes: edit }).state;
    expect(nodes(parsed(state)), `step ${step}: ${JSON.stringify(edit)}`).toEqual(whole(state.doc.toString()));
  }
}, 60_000);

test("a parse stopped part way, as the editor stops one for a key, is taken up again by the next", () => {
  const note = noteOf(21, 20_000);
  const { parser } = stretched(500);
  for (const steps of [1, 40, 400, 3000]) {
    const parse = parser.startParse(note);
    for (let step = 0; step < steps; step++) parse.advance();
    parse.stopAt(parse.parsedPos);
    let partial: Tree | null;
    while (!(partial = parse.advance()));
    expect(partial.length).toBeGreaterThanOrEqual(parse.stoppedAt!);
    expect(partial.length).toBeLessThan(note.length);
    const again = parser.parse(note, TreeFragment.addTree(partial, [], true));
    expect(nodes(again), `${steps} steps`).toEqual(whole(note));
  }
});

test("a parse for a view far down takes the stretches near it, and one without a view fills in the rest", () => {
  // Blocks that close where they open, so that what shows is parsed as the whole note's parse has it.
  const blocks = ["## A heading\n\nSome *words*.\n\n", "```\ncode\n\nmore\n```\n\n", "- one\n- two\n\n"];
  const note = Array.from({ length: 30_000 }, (_, index) => blocks[index % blocks.length]).join("");
  const [from, to] = [Math.floor(note.length * 0.7), Math.floor(note.length * 0.7) + 3000];
  const skipped: [number, number][] = [];
  const view = {
    viewport: { from, to },
    skipUntilInView: (start: number, end: number) => skipped.push([start, end]),
    lines: (start: number, end: number): Iterable<string> => note.slice(start, end).split("\n"),
  };
  const tree = new StretchedParser(markdownLanguage.parser, () => view, 500).parse(note);

  expect([tree.length, isParsedWhole(tree, note.length)]).toEqual([note.length, false]);
  expect(skipped.map(([start, end]) => [start, end < from || start > to])).toEqual([
    [0, true],
    [expect.any(Number), true],
  ]);
  const inView = (found: string[]) =>
    found.filter((node) =>
      node
        .split(" ")[1]!
        .split("-")
        .every((at) => Number(at) >= from && Number(at) <= to),
    );
  expect(inView(nodes(tree)).length).toBeGreaterThan(50);
  expect(inView(nodes(tree))).toEqual(inView(whole(note)));

  // As the editor has it when the parse without a view has begun to fill in what was left out: no fence is read again.
  let fragments = TreeFragment.applyChanges(
    TreeFragment.addTree(tree),
    skipped.map(([start, end]) => ({ fromA: start, toA: end, fromB: start, toB: end })),
  );
  const filling = stretched(500).parser.startParse(note, fragments);
  for (let step = 0; step < 200; step++) filling.advance();
  filling.stopAt(filling.parsedPos);
  let partial: Tree | null;
  while (!(partial = filling.advance()));
  fragments = TreeFragment.addTree(partial, fragments, true);
  view.lines = () => expect.unreachable("the fences are read again");
  const again = new StretchedParser(markdownLanguage.parser, () => view, 500).parse(note, fragments);
  expect(inView(nodes(again))).toEqual(inView(whole(note)));

  const filled = stretched(500).parser.parse(note, TreeFragment.addTree(tree));
  expect(nodes(filled)).toEqual(whole(note));
  expect(isParsedWhole(filled, note.length)).toBe(true);
});
