import DOMPurify from "dompurify";
import MarkdownIt from "markdown-it";
import { drawTaskBoxes, taskLists } from "./tasks";

const parser = new MarkdownIt({ html: true, linkify: true });
// Otherwise a file name such as "notes.md" would become a link to a web site.
parser.linkify.set({ fuzzyLink: false });

// The parser aligns table cells with a style, and no style passes the sanitiser.
parser.core.ruler.push("align_cells", ({ tokens }) => {
  for (const token of tokens) {
    const style = token.attrGet("style");
    if (style) token.attrSet("align", style.replace("text-align:", ""));
  }
});

parser.use(taskLists);

// A script in this page could run any command. Classes and ids could make text pass for our own controls.
const tags =
  "a b blockquote br code dd del details div dl dt em h1 h2 h3 h4 h5 h6 hr i img ins kbd li mark ol p pre s span " +
  "strong sub summary sup table tbody td tfoot th thead tr u ul";
const attributes = "align alt colspan height href open rowspan src start title width";

/** Safe nodes for any text. An image holds its address in `data-source`, so that nothing is fetched yet. */
export function renderMarkdown(text: string): DocumentFragment {
  const nonce = Array.from(crypto.getRandomValues(new Uint32Array(4)), (part) => part.toString(36)).join("");
  const fragment = DOMPurify.sanitize(parser.render(text, { nonce }), {
    ALLOWED_TAGS: tags.split(" "),
    ALLOWED_ATTR: attributes.split(" "),
    ALLOW_ARIA_ATTR: false,
    ALLOW_DATA_ATTR: false,
    RETURN_DOM_FRAGMENT: true,
  })!;
  for (const image of fragment.querySelectorAll("img")) {
    image.dataset.source = image.getAttribute("src") ?? "";
    image.removeAttribute("src");
  }
  drawTaskBoxes(fragment, nonce);
  return fragment;
}

/** As anchors are commonly written: "## Next steps!" is "#next-steps". */
const anchorOf = (heading: string) =>
  heading
    .trim()
    .toLowerCase()
    .replace(/[^\p{L}\p{N}\s_-]/gu, "")
    .replace(/\s/g, "-");

/** The heading that an anchor names, given as it is written in a link, without its "#". */
export function findHeading(root: ParentNode, anchor: string) {
  let wanted = anchor.toLowerCase();
  try {
    wanted = decodeURIComponent(wanted);
  } catch {
    // Taken as it is written, as "100%" is.
  }
  return [...root.querySelectorAll("h1, h2, h3, h4, h5, h6")].find(
    (heading) => anchorOf(heading.textContent ?? "") === wanted,
  );
}
