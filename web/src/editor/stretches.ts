import { NodeProp, NodeType, Parser, Tree, type Input, type PartialParse, type TreeFragment } from "@lezer/common";

/**
 * A long note is parsed as stretches of about this many characters, each by itself, so that an edit parses its own
 * stretch again and takes the others as they were: what it costs does not grow with the note.
 */
const defaultStretch = 8192;

/** How far back a boundary's blank line is looked for: one longer than this is taken for no boundary. */
const blankLineReach = 256;

/**
 * How far from what shows a stretch may begin for an editor's parse to take it at once. The editor parses what lies
 * beyond in slices that hold up the keys, and what lies between the parsed top and a jump far down would keep the
 * jump waiting: those stretches are left out, to be parsed once they show or by a parse without a view.
 */
const viewReach = 1 << 15;

/** Every block of the stretch ends within it, so that the next stretch's parse is what the whole note's would be. */
const closed = 1;
/** The stretch was parsed to its end, not cut short where the parse was stopped. */
const whole = 2;
/** The stretch begins where a parse went on after leaving out those before it, outside every fenced code block. */
const resumed = 4;
/** The stretch was left out, and the parse went on after it as for a stretch marked `resumed`. */
const leftOut = 8;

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

/** The fence that opens or closes a fenced code block on `line`, if one does: `closing` if only it could. */
function fenceOn(line: string): { fence: string; closing: boolean } | undefined {
  let start = 0;
  while (start < 3 && line.charCodeAt(start) === 32) start++;
  const mark = line[start];
  if (mark !== "`" && mark !== "~") return undefined;
  let end = start;
  while (line[end] === mark) end++;
  if (end - start < 3) return undefined;
  const rest = line.slice(end);
  // A backtick fence's info string holds no backtick.
  if (mark === "`" && rest.includes("`")) return undefined;
  return { fence: line.slice(start, end), closing: !rest.trim() };
}

/**
 * The first boundary from `from` on and before `to` that no fenced code block holds, where none is open at `start`.
 * Only the fences are read on the way, line by line, as parsing the blocks would cost what leaving them out saves. A
 * fence in a quote, or an HTML block across a blank line, is not seen: what shows is then parsed wrongly until the
 * parse without a view reaches it.
 */
function boundaryOutsideFences(view: ParseView, input: Input, start: number, from: number, to: number) {
  const fenced: [number, number][] = [];
  let open: { fence: string; at: number } | undefined;
  let at = start;
  for (const line of view.lines(start, to)) {
    const fence = line.length >= 3 ? fenceOn(line) : undefined;
    if (fence && !open) open = { fence: fence.fence, at };
    else if (fence?.closing && fence.fence[0] === open!.fence[0] && fence.fence.length >= open!.fence.length) {
      fenced.push([open!.at, at]);
      open = undefined;
    }
    at += line.length + 1;
  }
  if (open) fenced.push([open.at, to]);
  for (let after = from, found; (found = firstBoundary(input, after, to)) !== undefined; after = found + 1)
    if (!fenced.some(([first, last]) => found! > first && found! <= last)) return found;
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

/** What shows of the note being parsed, where an editor parses it, and what it is told of what is left out. */
export interface ParseView {
  readonly viewport: { readonly from: number; readonly to: number };
  skipUntilInView(from: number, to: number): void;
  /** The note's lines from the one at `from` to the one at `to`, without their line breaks. */
  lines(from: number, to: number): Iterable<string>;
}

/** Whether a note of `length` is parsed to its end in `tree`, with no stretch left out. */
export function isParsedWhole(tree: Tree, length: number) {
  return tree.length >= length && (tree.prop(stretchesProp)?.every((mark) => mark & whole) ?? true);
}

class StretchedParse implements PartialParse {
  stoppedAt: number | null = null;
  private readonly children: Tree[] = [];
  private readonly positions: number[] = [];
  private readonly marks: number[] = [];
  /** Where the next stretch begins: a boundary, or the start. */
  private at: number;
  private current: { parse: PartialParse; from: number; to: number } | undefined;
  /** Where this parse went on after leaving out what came before. */
  private resumedAt = -1;

  constructor(
    private readonly inner: Parser,
    private readonly top: NodeType,
    private readonly stretchLength: number,
    private readonly input: Input,
    private readonly fragments: readonly TreeFragment[],
    private readonly from: number,
    private readonly to: number,
    private readonly view: () => ParseView | null,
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
    if (this.takeEarlier()) return null;
    const resumeAt = this.resumeOutOfView();
    if (resumeAt === undefined) this.startStretch(this.at, this.at);
    else this.leaveOut(resumeAt);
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
    for (let index = first; index < next; index++)
      this.push(children[index] as Tree, positions[index]! - shift, marks[index]!);
    return next > first;
  }

  /** Where the parse goes on, if the stretch here is too far from what shows to be parsed now. */
  private resumeOutOfView(): number | undefined {
    const view = this.view();
    if (!view) return undefined;
    const { from, to } = view.viewport;
    const end = Math.min(this.to, this.stoppedAt ?? this.to);
    if (this.at >= to + viewReach) return end;
    if (this.at >= from - viewReach) return undefined;
    const [lowest, highest] = [from - viewReach, Math.min(to, end)];
    // Where an earlier parse went on is taken again, or its fences are read only from there.
    const known = this.earlierResumption(highest);
    if (known !== undefined && known >= lowest) return known;
    return boundaryOutsideFences(view, this.input, known ?? this.at, lowest, highest);
  }

  /**
   * The last place after here and up to `highest` where an earlier parse went on after leaving stretches out: the
   * start of its next stretch, or the end of what it left out where that is all that the editor has kept.
   */
  private earlierResumption(highest: number): number | undefined {
    let found: number | undefined;
    for (const fragment of this.fragments) {
      const earlier = fragment.to > this.at && fragment.from <= highest && stretchesOf(fragment, this.top);
      if (!earlier) continue;
      const { marks, positions } = earlier;
      const { offset, tree } = fragment;
      const last = Math.min(highest, fragment.to);
      // A place is taken only where the fragment still holds it, and it still begins a stretch.
      const held = (at: number) => at > this.at && at >= fragment.from && at <= last && isBoundary(this.input, at);
      // From the stretch that holds this place, which may be one left out.
      const first = Math.max(0, firstAtOrAfter(positions, Math.max(this.at + 1, fragment.from) + offset) - 1);
      for (let index = first; index < positions.length && positions[index]! - offset <= last; index++) {
        const start = positions[index]! - offset;
        const end = (index + 1 < positions.length ? positions[index + 1]! : tree.length) - offset;
        if (marks[index]! & resumed && held(start)) found = start;
        if (marks[index]! & leftOut && held(end)) found = end;
      }
    }
    return found;
  }

  /** A stretch of no blocks up to `resumeAt`, which no later parse takes as it is. */
  private leaveOut(resumeAt: number) {
    const view = this.view()!;
    const before = this.at < view.viewport.from;
    view.skipUntilInView(this.at, resumeAt);
    this.add(new Tree(NodeType.none, [], [], 0), resumeAt, before ? leftOut : 0);
    if (before) this.resumedAt = resumeAt;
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
    this.push(new Tree(NodeType.none, tree.children, tree.positions, end - this.at), this.at - this.from, mark);
    this.at = end;
  }

  private push(stretch: Tree, position: number, mark: number) {
    this.children.push(stretch);
    this.positions.push(position);
    this.marks.push(position + this.from === this.resumedAt ? mark | resumed : mark);
  }
}

/**
 * `inner`, a markdown parser, applied to a note in stretches of its own: a tree of the same blocks as `inner` gives,
 * grouped under the note's root by stretch.
 */
export class StretchedParser extends Parser {
  private readonly top: NodeType;

  /** With `view`, an editor's parse takes the stretches near what shows and leaves out the rest. */
  constructor(
    private readonly inner: Parser,
    private readonly view: () => ParseView | null = () => null,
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
      this.view,
    );
  }
}
