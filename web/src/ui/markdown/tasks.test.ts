// @vitest-environment jsdom
import { expect, test } from "vitest";
import { renderMarkdown } from "./render";
import { markTask } from "./tasks";

function html(text: string) {
  const element = document.createElement("div");
  element.append(renderMarkdown(text));
  return element.innerHTML.replaceAll("\n", "");
}

const box = (line?: number, done = false) =>
  `<input type="checkbox"${done ? ' checked=""' : ""} disabled=""${line === undefined ? "" : ` data-line="${line}"`}>`;

test.each([
  [
    "- [ ] bread\n- [x] milk",
    `<ul><li class="task">${box(0)} bread</li><li class="task">${box(1, true)} milk</li></ul>`,
  ],
  [
    "1. [X] a\n\n2. [ ] b",
    `<ol><li class="task"><p>${box(0, true)} a</p></li><li class="task"><p>${box(2)} b</p></li></ol>`,
  ],
  ["> - [x] quoted", `<blockquote><ul><li class="task">${box(0, true)} quoted</li></ul></blockquote>`],
  // The box is on a line of its own, which cannot be told to tick it.
  ["-\n  [ ] later", `<ul><li class="task">${box()} later</li></ul>`],
  ["- \\[ ] escaped\n- [ ]no space\n- a [ ] b", "<ul><li>[ ] escaped</li><li>[ ]no space</li><li>a [ ] b</li></ul>"],
  ["[ ] not listed", "<p>[ ] not listed</p>"],
  [
    '<ul><li>[ ] raw</li></ul><input type="checkbox"><span title="0 x 0">x</span>',
    '<ul><li>[ ] raw</li></ul><span title="0 x 0">x</span>',
  ],
])("draws the tasks of %j", (text, expected) => {
  expect(html(text)).toBe(expected);
});

test.each([
  ["- [ ] a\r\n- [x] b", 1, false, "- [ ] a\r\n- [ ] b"],
  ["\uFEFF* [ ] first", 0, true, "\uFEFF* [x] first"],
  ["a\rb\n  10) [X] c [ ]", 2, false, "a\rb\n  10) [ ] c [ ]"],
  ["> - [ ] quoted", 0, true, "> - [x] quoted"],
  ["- [ ] a", 1, true, undefined],
  ["- a", 0, true, undefined],
])("ticks the task of %j on line %i", (text, line, done, expected) => {
  expect(markTask(text, line, done)).toBe(expected);
});

test("a box ticks the line that it was drawn from", () => {
  const text = "# Shopping\r\rtext\n- [ ] bread";
  const element = document.createElement("div");
  element.append(renderMarkdown(text));
  const line = Number(element.querySelector("input")!.dataset.line);
  expect(markTask(text, line, true)).toBe("# Shopping\r\rtext\n- [x] bread");
});
