// @vitest-environment jsdom
import { ensureSyntaxTree } from "@codemirror/language";
import { EditorState } from "@codemirror/state";
import { expect, test } from "vitest";
import { renderMarkdown } from "../ui/markdown/render";
import { markdownLanguage, referencesLeftPlain } from "./markdown";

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
