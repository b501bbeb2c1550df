import { NodeProp, NodeType, Parser, Tree, type Input, type PartialParse, type TreeFragment } from "@lezer/common";

/**
 * A long note is parsed as stretches of about this many characters, each by itself, so that an edit parses its own
 * stretch again and takes the others as they were: what it costs does not grow with the note.
 */
const defaultStretch = 8192;

/** How far back a boundary's blank line is looked for: one longer than this is taken for no boundary. */
const blankLineReach = 256;

/** Every block of the stretch ends within it, so that the next stretch's parse is what the whole note's would be. */
const closed = 1;
/** The stretch was parsed to its end, not cut short where the parse was stopped. */
const whole = 2;

/**
 * On a note's root, what is known of each of its stretches, by their index: read from one array, as taking thousands of
 * stretches again by their own nodes would cost a read from memory for each.
 */
const stretchesProp = new NodeProp<Uint8Array>({ perNode: true });

/**
 * Where a stretch may begin: a line at the left margin that starts with a letter or `#`, after a blank line. There a
 * paragraph or a heading begins whatever came before, unless a fenced code block or an HTML block is still open, which
 * the stretch before it is checked for.
 */
const boundary = /\n[ \t]*\n(?=[A-Za-z#])/g;

const startsStretch = (code: number) => code === 35 || (code >= 65 && code <= 90) || (code >= 97 && code <= 122);

/** Whether `at` can begin a stretch in `input`: the pattern above, ending there. */
function isBoundary(input: Input, at: number): boolean {
  if (at < 2 || at >= input.length) return false;
  const text = input.read(Math.max(0, at - blankLineReach), at + 1);
  let index = text.length - 1;
  if (!startsStretch(text.charCodeAt(index)) || text.charCodeAt(--index) !== 10) return false;
  while (--index >= 0) {
    const code = text.charCodeAt(index);
    if (code === 10) return true;
    if (code !== 32 && code !== 9) return false;
  }
  return false;
}

/** The first boundary at or after `from` and before `to`. */
function firstBoundary(input: Input, from: number, to: number): number | undefined {
  // Windows that grow, as a boundary is mostly near.
  for (let start = Math.max(0, from - blankLineReach), window = 1 << 11; start < to; start += window, window *= 2) {
    const end = Math.min(to, start + window + blankLineReach);
    const text = input.read(start, end);
    boundary.lastIndex = 0;
    for (let match; (match = boundary.exec(text));) {
      const at = start + match.index + match[0].length;
      if (at >= from && at < to) return at;
    }
    if (end === to) break;
  }
  return undefined;
}

/**
 * Whether a stretch's blocks all end within it. Only a fenced code block without its closing fence and an HTML block
 * (some of which run until a closing text, not a blank line) can reach past a blank line and a line at the margin.
 */
function endsClosed(tree: Tree): boolean {
  const last = tree.topNode.lastChild;
  if (!last) return true;
  if (last.name === "FencedCode") return last.getChildren("CodeMark").length >= 2;
  return !["HTMLBlock", "CommentBlock", "ProcessingInstructionBlock"].includes(last.name);
}

/** An earlier tree's fragment, if it is one of stretches, with what is known of them. */
function stretchesOf(fragment: TreeFragment, top: NodeType) {
  const marks = fragment.tree.type === top ? fragment.tree.prop(stretchesProp) : undefined;
  return marks && { fragment, marks, positions: fragment.tree.positions };
}

/** The first index in `positions` whose position is `position` or more. */
function firstAtOrAfter(positions: readonly number[], position: number) {
  let [low, high] = [0, positions.length];
  while (low < high) {
    const middle = (low + high) >> 1;
    if (positions[middle]! < position) low = middle + 1;
    else high = middle;
  }
  return low;
}

/** Where the first stretch of an earlier tree begins after `after` in the document, below `before`. */
function nextEarlierStart(fragments: readonly TreeFragment[], top: NodeType, after: number, before: number) {
  for (const fragment of fragments) {
    if (fragment.to <= after) continue;
    if (fragment.from >= before) return undefined;
    const { positions } = stretchesOf(fragment, top) ?? {};
    if (!positions) continue;
    const index = firstAtOrAfter(positions, Math.max(after + 1, fragment.from) + fragment.offset);
    const at = index < positions.length ? positions[index]! - fragment.offset : Infinity;
    if (at < Math.min(before, fragment.to)) return at;
  }
  return undefined;
}

class StretchedParse implements PartialParse {
  stoppedAt: number | null = null;
  private readonly children: Tree[] = [];
  private readonly positions: number[] = [];
  private readonly marks: number[] = [];
  /** Where the next stretch begins: a boundary, or the start. */
  private at: number;
  private current: { parse: PartialParse; from: number; to: number } | undefined;

  constructor(
    private readonly inner: Parser,
    private readonly top: NodeType,
    private readonly stretchLength: number,
    private readonly input: Input,
    private readonly fragments: readonly TreeFragment[],
    private readonly from: number,
    private readonly to: number,
  ) {
    this.at = from;
  }

  get parsedPos() {
    return this.current ? this.current.parse.parsedPos : this.at;
  }

  stopAt(pos: number) {
    if (this.stoppedAt !== null && this.stoppedAt < pos) throw new RangeError("Can't move stoppedAt forward");
    this.stoppedAt = pos;
    this.current?.parse.stopAt(Math.max(pos, this.current.from));
  }

  advance(): Tree | null {
    if (this.current) {
      const tree = this.current.parse.advance();
      if (tree) this.finishStretch(tree);
      return null;
    }
    if (this.at >= this.to || (this.stoppedAt !== null && this.at >= this.stoppedAt))
      return new Tree(this.top, this.children, this.positions, this.at - this.from, [
        [stretchesProp, Uint8Array.from(this.marks)],
      ]);
    if (!this.takeEarlier()) this.startStretch(this.at, this.at);
    return null;
  }

  /** Takes the earlier tree's stretches from here on while they still hold. */
  private takeEarlier(): boolean {
    const fragment = this.fragments.find((fragment) => fragment.from <= this.at && this.at < fragment.to);
    const earlier = fragment && stretchesOf(fragment, this.top);
    if (!earlier) return false;
    const { marks, positions } = earlier;
    const { children, length } = fragment.tree;
    const shift = fragment.offset + this.from;
    const first = firstAtOrAfter(positions, this.at + fragment.offset);
    if (positions[first] !== this.at + fragment.offset) return false;
    let next = first;
    for (let end; next < positions.length && this.at < this.to; next++) {
      end = (next + 1 < positions.length ? positions[next + 1]! : length) - fragment.offset;
      if (!(marks[next]! & whole) || end > fragment.to) break;
      // What follows it is checked where it may have changed, at the end of what is kept.
      if (end < this.to && !(marks[next]! & closed && (end < fragment.to || isBoundary(this.input, end)))) break;
      this.at = end;
    }
    for (let index = first; index < next; index++) {
      this.children.push(children[index] as Tree);
      this.positions.push(positions[index]! - shift);
      this.marks.push(marks[index]!);
    }
    return next > first;
  }

  /**
   * Parses a stretch from `from` that ends after `past`: at the first boundary a stretch's length on, or before it
   * where an earlier stretch begins, so that those after an edit are taken again.
   */
  private startStretch(from: number, past: number) {
    const least = Math.max(past + 1, from + Math.max(this.stretchLength, 2 * (past - from)));
    let to = firstBoundary(this.input, least, this.to) ?? this.to;
    const earlier = nextEarlierStart(this.fragments, this.top, past, to);
    if (earlier !== undefined && isBoundary(this.input, earlier)) to = earlier;
    const parse = this.inner.startParse(this.input, this.fragments, [{ from, to }]);
    if (this.stoppedAt !== null) parse.stopAt(Math.max(this.stoppedAt, from));
    this.current = { parse, from, to };
  }

  private finishStretch(tree: Tree) {
    const { from, to } = this.current!;
    this.current = undefined;
    if (this.stoppedAt !== null && this.stoppedAt < to) {
      this.add(tree, from + tree.length, 0);
      return;
    }
    const isClosed = endsClosed(tree);
    // A block still open at its end goes on past it: the stretch grows until that block ends.
    if (!isClosed && to < this.to) return this.startStretch(from, to);
    this.add(tree, to, whole | (isClosed ? closed : 0));
  }

  /** A stretch parsed by itself, as a node of no type under the note's root. */
  private add(tree: Tree, end: number, mark: number) {
    this.children.push(new Tree(NodeType.none, tree.children, tree.positions, end - this.at));
    this.positions.push(this.at - this.from);
    this.marks.push(mark);
    this.at = end;
  }
}

/**
 * `inner`, a markdown parser, applied to a note in stretches of its own: a tree of the same blocks as `inner` gives,
 * grouped under the note's root by stretch.
 */
export class StretchedParser extends Parser {
  private readonly top: NodeType;

  constructor(
    private readonly inner: Parser,
    private readonly stretchLength = defaultStretch,
  ) {
    super();
    this.top = inner.parse("").type;
  }

  createParse(input: Input, fragments: readonly TreeFragment[], ranges: readonly { from: number; to: number }[]) {
    // A note nested in another language, in several ranges, is parsed whole.
    if (ranges.length !== 1) return this.inner.startParse(input, fragments, ranges);
    return new StretchedParse(
      this.inner,
      this.top,
      this.stretchLength,
      input,
      fragments,
      ranges[0]!.from,
      ranges[0]!.to,
    );
  }
}
