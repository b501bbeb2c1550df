// @vitest-environment jsdom
import { ensureSyntaxTree, HighlightStyle } from "@codemirror/language";
import { EditorState, type TransactionSpec } from "@codemirror/state";
import { tags } from "@lezer/highlight";
import { expect, test } from "vitest";
import { renderMarkdown } from "../ui/markdown/render";
import { highlightVisible, markdownLanguage, referencesLeftPlain } from "./markdown";

test.each([
  ["[[Recipes]]", ["[Recipes]"], 0],
  ["[Recipes]", ["[Recipes]"], 0],
  ["[[Recipes]]\n\n[recipes]: https://example.com", [], 1],
  ["[Soup][Recipes] and [Recipes][]", ["[Soup][Recipes]", "[Recipes][]"], 0],
  ["[Soup][Recipes]\n\n> [RECIPES]:  https://example.com", [], 1],
  ["[link](other.md) and [empty]()", [], 2],
])("in %j Write leaves %j uncoloured, as the preview makes %i links", (text, plain, links) => {
  const state = EditorState.create({ doc: text, extensions: markdownLanguage });
  const tree = ensureSyntaxTree(state, text.length, 1e9)!;
  const found = referencesLeftPlain(state, tree, 0, text.length).map(([from, to]) => text.slice(from, to));
  expect(found).toEqual(plain);
  expect(renderMarkdown(text).querySelectorAll("a")).toHaveLength(links);
});

test("the definitions are kept up to date through edits, as a note read afresh gives them", () => {
  const style = HighlightStyle.define([{ tag: tags.link, class: "link" }]);
  const text = "[Soup] and [Bread]\n\n[soup]: /a\n[soup]: /b\n\nmore words\n";
  let state = EditorState.create({ doc: text, extensions: [markdownLanguage, highlightVisible(style)] });
  const plainIn = (state: EditorState) => {
    const tree = ensureSyntaxTree(state, state.doc.length, 1e9)!;
    return referencesLeftPlain(state, tree, 0, 18).map(([from, to]) => state.sliceDoc(from, to));
  };
  const where = (sought: string) => state.doc.toString().indexOf(sought);
  const edits: [string, () => TransactionSpec][] = [
    ["one of two definitions deleted", () => ({ changes: { from: where("[soup]: /b"), to: where("\n\nmore") } })],
    ["the other renamed", () => ({ changes: { from: where("[soup]") + 1, to: where("[soup]") + 5, insert: "bread" } })],
    ["a definition typed", () => ({ changes: { from: where("more"), insert: "[Soup]: /c\n" } })],
    [
      "two changes on one line",
      () => ({
        changes: [where("[Soup]: /c") + 1, where("[Soup]: /c") + 3].map((from) => ({
          from,
          to: from + 1,
          insert: "x",
        })),
      }),
    ],
    ["words put before a definition", () => ({ changes: { from: where("[bread]:"), insert: "see " } })],
  ];
  // Counted once drawn, and from then on through each edit.
  expect(plainIn(state)).toEqual(["[Bread]"]);
  for (const [what, edit] of edits) {
    state = state.update(edit()).state;
    const afresh = EditorState.create({ doc: state.doc, extensions: markdownLanguage });
    expect(plainIn(state), what).toEqual(plainIn(afresh));
  }
  expect(plainIn(state)).toEqual(["[Soup]", "[Bread]"]);
});
