// @vitest-environment jsdom
import { findNext, findPrevious, search, SearchQuery, setSearchQuery } from "@codemirror/search";
import { EditorSelection, EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { afterEach, expect, test } from "vitest";
import { anyMatch, carry, nextMatch, previousMatch, stretch } from "./find";

// The library's own jump measures the text that it scrolls to, which this document has no layout for.
Range.prototype.getClientRects ??= () => [] as unknown as DOMRectList;
Range.prototype.getBoundingClientRect ??= () => new DOMRect();

const whole = stretch.length;
afterEach(() => void (stretch.length = whole));

function complete<T>(search: Generator<void, T>) {
  for (;;) {
    const step = search.next();
    if (step.done) return step.value;
  }
}

const doc = "plan a Plan\nplanplan  plann\n\nthe plan, планы PLAN\nend aaaa plan\n\tpla\nn";
const queries: ConstructorParameters<typeof SearchQuery>[0][] = [
  { search: "plan" },
  { search: "PLAN", caseSensitive: true },
  { search: "plan", wholeWord: true },
  { search: "aa" },
  { search: "zebra" },
  { search: "pla\\nn" },
  { search: "an", literal: true },
  { search: "pl(?=an\\b)", regexp: true },
  { search: "^p|n$", regexp: true },
  { search: "a*", regexp: true },
  { search: "lan\\s+the", regexp: true },
  { search: "\\w+", regexp: true, wholeWord: true },
];

/** Where the library's own next and previous go from each place in the note. */
function theLibrarys(query: SearchQuery) {
  const view = new EditorView({ doc, extensions: [search()], parent: document.body });
  const go = (command: typeof findNext, at: number) => {
    view.dispatch({ selection: EditorSelection.cursor(at), effects: setSearchQuery.of(query) });
    const { from, to } = view.state.selection.main;
    return command(view) ? [view.state.selection.main.from, view.state.selection.main.to] : [from, to];
  };
  const places = [...Array(doc.length + 1).keys()];
  const found = { next: places.map((at) => go(findNext, at)), previous: places.map((at) => go(findPrevious, at)) };
  view.destroy();
  return found;
}

test.each(queries)("a find in stretches goes where the library goes at once: %j", (spec) => {
  const query = new SearchQuery(spec);
  const expected = theLibrarys(query);
  const state = EditorState.create({ doc });
  for (const length of [whole, 1, 5, 16]) {
    stretch.length = length;
    const go = (found: { from: number; to: number } | null, at: number) => (found ? [found.from, found.to] : [at, at]);
    const places = [...Array(doc.length + 1).keys()];
    expect(places.map((at) => go(complete(nextMatch(state, query, at, at)), at))).toEqual(expected.next);
    expect(places.map((at) => go(complete(previousMatch(state, query, at, at)), at))).toEqual(expected.previous);
    expect(complete(anyMatch(state, query)) !== null).toBe(!query.getCursor(state).next().done);
  }
});

test("a look through a long note gives way stretch by stretch, and what shows is looked at first", () => {
  const state = EditorState.create({ doc: "words\n".repeat(100_000) + "zebra\n" });
  const query = new SearchQuery({ search: "zebra" });
  let steps = 0;
  for (const search = anyMatch(state, query); !search.next().done;) steps++;
  expect(steps).toBeGreaterThan(10);
  const shown = anyMatch(state, query, [{ from: 600_000, to: 600_005 }]);
  expect(shown.next()).toEqual({ done: true, value: { from: 600_000, to: 600_005 } });
});

test.each([
  ["zebra", "a line\nthe zebra here\nlast line"],
  ["zebra", "a line\nno match here\nlast line"],
  ["zeb", "a line\nno match here\nlast zeb"],
])("what is known of %j after an edit is what a new look finds: %j", (search, text) => {
  const query = new SearchQuery({ search, wholeWord: search === "zeb" });
  const edits = [
    { from: 0, insert: "x" },
    { from: 3, insert: "zebra" },
    { from: 1, insert: "ze" },
    { from: 8, insert: "ra" },
    { from: 6, to: 7 },
    { from: 11, to: 16 },
    { from: 13, insert: "\n" },
    { from: 0, to: text.length, insert: "zebra" },
    { from: text.length, insert: " zeb" },
    { from: text.length - 1, insert: "bra" },
  ];
  const before = EditorState.create({ doc: text });
  const known = { query, doc: before.doc, match: complete(anyMatch(before, query)) };
  for (const changes of edits) {
    const { state, changes: set } = before.update({ changes });
    const carried = carry(known, set, state);
    const fresh = complete(anyMatch(state, query));
    if (!carried) continue;
    expect([changes, carried.match !== null]).toEqual([changes, fresh !== null]);
    if (carried.match)
      expect(query.getCursor(state, carried.match.from, carried.match.to).next().value).toMatchObject(carried.match);
  }
});
