import { markdownLanguage } from "@codemirror/lang-markdown";
import { ensureSyntaxTree, Language, ParseContext, syntaxTree, type HighlightStyle } from "@codemirror/language";
import { Prec, RangeSetBuilder, StateField, type EditorState, type Text } from "@codemirror/state";
import {
  Decoration,
  EditorView,
  ViewPlugin,
  type DecorationSet,
  type PluginValue,
  type ViewUpdate,
} from "@codemirror/view";
import { TreeFragment, type SyntaxNode, type Tree } from "@lezer/common";
import { highlightTree, tags, type Highlighter } from "@lezer/highlight";
import { sliced, type Steps } from "./slices";
import { isParsedWhole, StretchedParser, type ParseView } from "./stretches";

interface ReuseCursor {
  fragmentEnd: number;
  cursor: unknown;
  takeNodes(context: { absoluteLineStart: number; block: { from: number } }): number;
}

/** The first stretch that one reuse of an earlier tree may cover. */
const firstReuse = 1 << 12;

/**
 * After an edit the parser keeps the blocks that it had before, but from the top of the note it takes them one by one
 * until the edit, as it takes no group bigger than a quarter of what precedes it: a key at the end of a long note costs
 * as much as parsing it afresh. Each reuse here covers at most as much again as precedes it, so that groups can be
 * taken once a little is done, and an edit costs the log of the note.
 */
function reuseInGrowingSteps() {
  const fragments = TreeFragment.addTree(markdownLanguage.parser.parse(""));
  const parse = markdownLanguage.parser.startParse("", fragments) as unknown as { fragments?: ReuseCursor };
  const reuse = parse.fragments && (Object.getPrototypeOf(parse.fragments) as ReuseCursor);
  // Another version of the parser: slower, not wrong.
  if (!reuse || typeof reuse.takeNodes !== "function" || "patched" in reuse.takeNodes) return;
  const takeNodes = reuse.takeNodes;
  reuse.takeNodes = Object.assign(
    function (this: ReuseCursor, context: Parameters<ReuseCursor["takeNodes"]>[0]) {
      const end = this.fragmentEnd;
      const start = context.absoluteLineStart;
      this.fragmentEnd = Math.min(end, start + Math.max(start - context.block.from, firstReuse));
      try {
        return takeNodes.call(this, context);
      } finally {
        // It is left past what was taken, where the next reuse would skip what is parsed meanwhile.
        if (this.fragmentEnd < end) this.cursor = null;
        this.fragmentEnd = end;
      }
    },
    { patched: true },
  );
}

reuseInGrowingSteps();

/** What one step of the parse ahead may take. */
const parseStepMs = 3;
/** How long the note goes unchanged before the parse ahead goes on: a burst of keys is left its time. */
const quietMs = 100;

/**
 * The library parses what is past the view in slices of up to a tenth of a second, only so far ahead of it, and
 * after three seconds of that pauses for half a minute: a long note is parsed at the keys' cost for its first 30 s,
 * and a page down past what is parsed waits for it. Here the rest is parsed in short steps from the start, so that
 * the tree is soon whole after an open or an undo that brings the whole note back. An edit meanwhile costs its own
 * stretch, as the parse takes those before it again.
 */
const parseAhead = ViewPlugin.fromClass(
  class implements PluginValue {
    stop: (() => void) | undefined;
    timer: ReturnType<typeof setTimeout> | undefined;

    constructor(readonly view: EditorView) {
      this.update();
    }

    update(update?: ViewUpdate) {
      const { state } = this.view;
      if (update?.docChanged) {
        this.stop?.();
        clearTimeout(this.timer);
        this.stop = this.timer = undefined;
      }
      if (this.stop || this.timer || isParsedWhole(syntaxTree(state), state.doc.length)) return;
      this.timer = setTimeout(() => {
        this.timer = undefined;
        this.stop = sliced(this.steps(), () => (this.stop = undefined));
      }, quietMs);
    }

    *steps(): Steps<void> {
      for (;;) {
        const { state } = this.view;
        const tree = ensureSyntaxTree(state, state.doc.length, parseStepMs);
        // An empty change takes the finished tree into the state.
        if (tree) return void (tree !== syntaxTree(state) && this.view.dispatch({}));
        yield;
      }
    }

    destroy() {
      this.stop?.();
      clearTimeout(this.timer);
    }
  },
);

/** The editor's parse under way, if the parse is one. */
function editorParse(): ParseView | null {
  const context = ParseContext.get();
  if (!context) return null;
  const { doc } = context.state;
  return {
    viewport: context.viewport,
    skipUntilInView: (from, to) => context.skipUntilInView(from, to),
    lines: (from, to) => doc.iterLines(doc.lineAt(from).number, doc.lineAt(to).number + 1),
  };
}

/** Markdown as the editor parses a note: in stretches, each by itself, see `StretchedParser`. */
export const noteLanguage = new Language(
  markdownLanguage.data,
  new StretchedParser(markdownLanguage.parser, editorParse),
  [],
  "markdown",
);

export const markdown = [noteLanguage, parseAhead];
export { markdownLanguage };

type Put = (from: number, to: number, style: string) => void;

/**
 * `highlightTree(tree, style, put, from, to)` for a note's tree. Its blocks all hang from its root, which that goes
 * through one by one from the top, up to the first in reach: at the end of a long note, a few hundred thousand at each
 * change. Here the first block is found through the tree, and each from there is highlighted by itself, as the root
 * gives them no style.
 */
export function highlightNote(tree: Tree, style: Highlighter, put: Put, from: number, to: number) {
  for (let block = tree.topNode.childAfter(from); block && block.from < to; block = block.nextSibling) {
    const [start, end] = [Math.max(from, block.from), Math.min(to, block.to)];
    const offset = block.from;
    if (!block.tree) highlightTree(tree, style, put, start, end);
    else
      highlightTree(block.tree, style, (a, b, name) => put(a + offset, b + offset, name), start - offset, end - offset);
  }
}

/** A reference's label as the preview matches it with a definition. */
const labelKey = (label: string) => label.replace(/\s+/g, " ").trim().toLowerCase();

const definition = /^[ \t>]*\[((?:[^\]\\\n]|\\.){1,999})\]:/;

/** How many times the note defines each reference, by its label, once that has been asked. */
interface Definitions {
  counts?: Map<string, number>;
}

/** `defined` with the definitions on `lines` counted `by` more. */
function counted(defined: Map<string, number>, lines: Iterable<string>, by: number) {
  for (const text of lines) {
    const label = text.includes("]:") && definition.exec(text)?.[1];
    if (!label) continue;
    const key = labelKey(label);
    const count = (defined.get(key) ?? 0) + by;
    if (count > 0) defined.set(key, count);
    else defined.delete(key);
  }
  return defined;
}

/** The numbers of the lines from `from` to `to`, into `numbers`. */
function addLines(numbers: Set<number>, doc: Text, from: number, to: number) {
  for (let number = doc.lineAt(from).number, last = doc.lineAt(to).number; number <= last; number++)
    numbers.add(number);
}

/**
 * The definitions are counted when first needed, as a reference is drawn, and from then on again only on the lines
 * that a change touches: reading a long note through at each key, or at its opening, would stall the typing.
 */
const referenceDefinitions = StateField.define<Definitions>({
  create: () => ({}),
  update(defined, { docChanged, changes, startState, state }) {
    if (!docChanged) return defined;
    if (!defined.counts) return {};
    // Each line once, though two changes touch it.
    const [before, after] = [new Set<number>(), new Set<number>()];
    changes.iterChangedRanges((fromA, toA, fromB, toB) => {
      addLines(before, startState.doc, fromA, toA);
      addLines(after, state.doc, fromB, toB);
    });
    const texts = (doc: Text, lines: Set<number>) => [...lines].map((line) => doc.line(line).text);
    const [removed, added] = [texts(startState.doc, before), texts(state.doc, after)];
    if (![...removed, ...added].some((text) => text.includes("]:"))) return { counts: defined.counts };
    return { counts: counted(counted(new Map(defined.counts), removed, -1), added, 1) };
  },
});

function definitionsIn(state: EditorState) {
  const defined = state.field(referenceDefinitions, false) ?? {};
  return (defined.counts ??= counted(new Map(), state.doc.iterLines(), 1));
}

/**
 * The stretches between `from` and `to` that the parser takes for links by reference, such as "[Recipes]" or the inner
 * part of "[[Recipes]]", where the note defines no such reference: the preview shows them as plain text.
 */
export function referencesLeftPlain(state: EditorState, tree: Tree, from: number, to: number) {
  const plain: [number, number][] = [];
  let defined: Map<string, number> | undefined;
  const isDefined = (label: string) => (defined ??= definitionsIn(state)).has(labelKey(label));
  const check = (link: SyntaxNode) => {
    if (link.getChildren("LinkMark").length > 2) return;
    const label = link.getChild("LinkLabel");
    const text = label
      ? state.sliceDoc(label.from + 1, label.to - 1) || state.sliceDoc(link.from + 1, label.from - 1)
      : state.sliceDoc(link.from + 1, link.to - 1);
    if (!isDefined(text)) plain.push([link.from, link.to]);
  };
  for (let block = tree.topNode.childAfter(from); block && block.from < to; block = block.nextSibling) {
    // Within the block alone: the root's children are many in a long note.
    const cursor = block.cursor();
    for (let depth = 0; ;) {
      const inReach = cursor.to > from && cursor.from < to;
      if (inReach && cursor.name === "Link") check(cursor.node);
      else if (inReach && cursor.firstChild()) {
        depth++;
        continue;
      }
      while (depth > 0 && !cursor.nextSibling()) {
        cursor.parent();
        depth--;
      }
      if (depth === 0) break;
    }
  }
  return plain;
}

/** Highlights what shows, at what that costs. */
export function highlightVisible(style: HighlightStyle) {
  const marks = new Map<string, Decoration>();
  const mark = (name: string) => marks.get(name) ?? marks.set(name, Decoration.mark({ class: name })).get(name)!;
  const linkClass = style.style([tags.link]);

  function decorate(view: EditorView): DecorationSet {
    const builder = new RangeSetBuilder<Decoration>();
    const tree = syntaxTree(view.state);
    for (const { from, to } of view.visibleRanges) {
      const plain = linkClass ? referencesLeftPlain(view.state, tree, from, to) : [];
      highlightNote(
        tree,
        style,
        (start, end, name) => {
          if (plain.some(([first, last]) => start >= first && end <= last))
            name = name
              .split(" ")
              .filter((part) => part !== linkClass)
              .join(" ");
          if (name) builder.add(start, end, mark(name));
        },
        from,
        to,
      );
    }
    return builder.finish();
  }

  const plugin = ViewPlugin.fromClass(
    class implements PluginValue {
      tree;
      decorations;

      constructor(view: EditorView) {
        this.tree = syntaxTree(view.state);
        this.decorations = decorate(view);
      }

      update({ view, docChanged, viewportChanged }: ViewUpdate) {
        const tree = syntaxTree(view.state);
        if (!docChanged && !viewportChanged && tree === this.tree) return;
        this.tree = tree;
        this.decorations = decorate(view);
      }
    },
    { decorations: (highlighter) => highlighter.decorations },
  );
  // Outside other marks, as the library's own.
  return [referenceDefinitions, Prec.high(plugin), style.module ? EditorView.styleModule.of(style.module) : []];
}
