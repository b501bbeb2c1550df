// @vitest-environment jsdom
import { expect, test } from "vitest";
import { renderMarkdown } from "./render";

function html(text: string) {
  const element = document.createElement("div");
  element.append(renderMarkdown(text));
  return element.innerHTML.replaceAll("\n", "");
}

test.each([
  ["a<script>alert(1)</script>", "<p>a</p>"],
  ["a<svg onload=alert(1)></svg>", "<p>a</p>"],
  ['a<iframe src="app://kvaro/"></iframe><object data="x"></object><video src="x"></video>', "<p>a</p>"],
  ['<form action="https://x.test"><input name="a"><button>Go</button></form>', "Go"],
  ['a<style>*{display:none}</style><meta http-equiv="refresh" content="0"><base href="//x.test">', "<p>a</p>"],
  ['<p style="position:fixed" class="dialog" id="a" role="alert" onclick="x()">a</p>', "<p>a</p>"],
  ['<a href="javascript:alert(1)" target="_blank">a</a>', "<p><a>a</a></p>"],
  [
    'a<img src="https://x.test/a" srcset="https://x.test/b" onerror="x()">',
    '<p>a<img data-source="https://x.test/a"></p>',
  ],
  ["![cat](<my cat.png>)", '<p><img alt="cat" data-source="my%20cat.png"></p>'],
  ["notes.md https://x.test", '<p>notes.md <a href="https://x.test">https://x.test</a></p>'],
  ["|a|\n|-:|", '<table><thead><tr><th align="right">a</th></tr></thead></table>'],
])("renders %j safely", (text, expected) => {
  expect(html(text)).toBe(expected);
});
