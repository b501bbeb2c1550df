import type MarkdownIt from "markdown-it";

/** The start of a line that opens a task, up to its box's character: "- [", "  1. [", "> * [". */
const opening = /^[\s>]*(?:[-+*]|\d{1,9}[.)])[ \t]+\[(?=[ xX]\])/;
const box = /^\[([ xX])\](?=\s|$)/;

/**
 * Draws "[ ]" and "[x]" at the start of a list item as tick boxes. Each is drawn first as a placeholder that carries
 * `env.nonce`, which a note's own markup cannot guess, with its state and the line that holds it, if that line can
 * be told to tick it.
 */
export function taskLists(parser: MarkdownIt) {
  parser.core.ruler.push("task_lists", ({ tokens, src, Token }) => {
    const lines = src.split("\n");
    tokens.forEach((inline, index) => {
      const [item, paragraph] = [tokens[index - 2], tokens[index - 1]];
      if (item?.type !== "list_item_open" || paragraph?.type !== "paragraph_open" || inline.type !== "inline") return;
      const first = inline.children?.[0];
      // Both, since an escaped "\[ ]" is text once parsed.
      const found = first?.type === "text" && box.exec(first.content);
      if (!found || !box.test(inline.content)) return;

      const line = item.map?.[0] ?? -1;
      const placeholder = new Token("task_box", "", 0);
      placeholder.meta = { done: found[1] !== " ", line: opening.test(lines[line] ?? "") ? line : -1 };
      first.content = first.content.slice(found[0].length);
      inline.children!.unshift(placeholder);
    });
  });
  parser.renderer.rules.task_box = (tokens, index, _options, env) => {
    const { done, line } = tokens[index]!.meta;
    return `<span title="${env.nonce} ${done ? "x" : "-"} ${line}"></span>`;
  };
}

/** Puts the boxes in the place of the placeholders. One that the page may tick has its line in `data-line`. */
export function drawTaskBoxes(fragment: DocumentFragment, nonce: string) {
  for (const placeholder of fragment.querySelectorAll<HTMLElement>(`span[title^="${nonce} "]`)) {
    const [, done, line] = placeholder.title.split(" ");
    const input = document.createElement("input");
    input.type = "checkbox";
    input.defaultChecked = done === "x";
    input.disabled = true;
    if (line !== "-1") input.dataset.line = line;
    placeholder.closest("li")?.classList.add("task");
    placeholder.replaceWith(input);
  }
}

/** The text with the task on a line ticked or not, or undefined if that line no longer opens a task. */
export function markTask(text: string, line: number, done: boolean): string | undefined {
  // With their line breaks, which are counted as the parser counts them.
  const parts = text.split(/(\r\n?|\n)/);
  const opened = parts[2 * line] ?? "";
  const found = opening.exec(opened);
  if (!found) return;
  const start = found[0].length;
  parts[2 * line] = opened.slice(0, start) + (done ? "x" : " ") + opened.slice(start + 1);
  return parts.join("");
}
