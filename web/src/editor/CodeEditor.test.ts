// @vitest-environment jsdom
import type { EditorView } from "@codemirror/view";
import { h, render } from "preact";
import { expect, test, vi } from "vitest";
import { CodeEditor } from "./CodeEditor";

// A jump scrolls to what it finds, which measures text that this document has no layout for.
Range.prototype.getClientRects ??= () => [] as unknown as DOMRectList;
Range.prototype.getBoundingClientRect ??= () => new DOMRect();

const press = (target: Element, key: string, ctrlKey = false) =>
  target.dispatchEvent(
    new KeyboardEvent("keydown", { key, keyCode: key === "Enter" ? 13 : 0, ctrlKey, bubbles: true, cancelable: true }),
  );

/** An editor of `value` with its find bar opened by Ctrl+F. */
function openFind(value: string) {
  const element = document.body.appendChild(document.createElement("div"));
  const viewRef: { current: EditorView | undefined } = { current: undefined };
  render(h(CodeEditor, { label: "Note", value, viewRef }), element);
  const view = viewRef.current!;
  view.focus();
  press(view.contentDOM, "f", true);
  return { element, view, field: element.querySelector<HTMLInputElement>(".cm-search input[name=search]")! };
}

test("Ctrl+F finds in the text, from match to match", () => {
  const { element, view, field } = openFind("A plan\r\nthe plan");
  field.value = "PLAN";
  field.dispatchEvent(new Event("change"));
  const found = () => view.state.sliceDoc(view.state.selection.main.from, view.state.selection.main.to);
  const at = () => view.state.selection.main.from;
  press(field, "Enter");
  expect([found(), at()]).toEqual(["plan", 2]);
  press(field, "Enter");
  expect([found(), at()]).toEqual(["plan", 11]);
  render(null, element);
});

test("the find says when nothing matches, or the pattern is not one", async () => {
  const { element, view, field } = openFind("A plan");
  const regexp = element.querySelector<HTMLInputElement>(".cm-search input[name=re]")!;
  const seek = async (text: string, isRegexp = false) => {
    [field.value, regexp.checked] = [text, isRegexp];
    field.dispatchEvent(new Event("change"));
    await new Promise((resolve) => requestAnimationFrame(resolve));
    return [element.querySelector("[role=status]")?.textContent, field.getAttribute("aria-invalid")];
  };
  expect(await seek("")).toEqual(["", null]);
  expect(await seek("zebra")).toEqual(["No matches", "true"]);
  expect(await seek("PLAN")).toEqual(["", null]);
  expect(await seek("(", true)).toEqual(["Not a valid pattern", "true"]);
  view.dispatch({ changes: { from: 0, insert: "zebra " } });
  expect(await seek("zebra")).toEqual(["", null]);
  render(null, element);
});

test("in a long note the find answers between keys, and presses made meanwhile each take their turn", async () => {
  const far = "words\n".repeat(500_000);
  const { element, view, field } = openFind(`${far}zebra one\n${far}zebra two\n`);
  const sign = () => element.querySelector("[role=status]")!;
  const seek = async (text: string) => {
    field.value = text;
    field.dispatchEvent(new Event("change"));
    await new Promise((resolve) => requestAnimationFrame(resolve));
  };
  await seek("zebra t");
  expect(sign().getAttribute("aria-busy")).toBe("true");
  await vi.waitFor(() => expect([sign().textContent, sign().hasAttribute("aria-busy")]).toEqual(["", false]));
  await seek("zebra three");
  await vi.waitFor(() => expect(sign().textContent).toBe("No matches"), { timeout: 5000 });

  await seek("zebra");
  press(field, "Enter");
  press(field, "Enter");
  expect(view.state.selection.main.from).toBe(0);
  const second = 2 * far.length + "zebra one\n".length;
  await vi.waitFor(() => expect(view.state.selection.main.from).toBe(second), { timeout: 5000 });
  // An edit meanwhile starts the look again from where it leaves the selection.
  press(field, "Enter");
  view.dispatch({ changes: { from: 0, insert: "zebra zero " }, selection: { anchor: 0 } });
  await vi.waitFor(() => expect(view.state.selection.main).toMatchObject({ from: 0, to: 5 }), { timeout: 5000 });

  // Closing the find drops the presses still waiting, so that the cursor stays where the user takes it next.
  press(field, "Enter");
  press(field, "Escape");
  view.dispatch({ selection: { anchor: 100 } });
  await new Promise((resolve) => setTimeout(resolve, 1500));
  expect(view.state.selection.main.from).toBe(100);
  render(null, element);
}, 30_000);
