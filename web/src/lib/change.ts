/** A stretch of a text, counted in UTF-16 code units, and what takes its place. */
export interface Change {
  from: number;
  to: number;
  insert: string;
}

// Compared a stretch at a time, as a long note is compared at each save and a character at a time would take long.
const stretch = 1 << 16;

const same = (one: string, other: string, from: number, to: number) => one.slice(from, to) === other.slice(from, to);
const sameFromEnd = (one: string, other: string, from: number, to: number) =>
  one.slice(one.length - to, one.length - from) === other.slice(other.length - to, other.length - from);

/** How many units, up to `most`, `matches(from, to)` holds for from the start, by stretches and then halves. */
function agreeing(most: number, matches: (from: number, to: number) => boolean) {
  let agreed = 0;
  while (agreed < most && matches(agreed, Math.min(agreed + stretch, most))) agreed = Math.min(agreed + stretch, most);
  let step = Math.min(stretch, most - agreed);
  while (step > 0) {
    if (agreed + step <= most && matches(agreed, agreed + step)) agreed += step;
    else step >>= 1;
  }
  return agreed;
}

const isHighSurrogate = (unit: number) => unit >= 0xd800 && unit < 0xdc00;
const isLowSurrogate = (unit: number) => unit >= 0xdc00 && unit < 0xe000;

/** The one stretch of `before` that differs from `after`, never within a character that UTF-16 writes as a pair. */
export function changeBetween(before: string, after: string): Change {
  const shorter = Math.min(before.length, after.length);
  let head = agreeing(shorter, (from, to) => same(before, after, from, to));
  let tail = agreeing(shorter - head, (from, to) => sameFromEnd(before, after, from, to));
  if (head > 0 && isHighSurrogate(before.charCodeAt(head - 1))) head--;
  if (tail > 0 && isLowSurrogate(before.charCodeAt(before.length - tail))) tail--;
  return { from: head, to: before.length - tail, insert: after.slice(head, after.length - tail) };
}

export const applyChange = (text: string, { from, to, insert }: Change) =>
  text.slice(0, from) + insert + text.slice(to);

/** A text that another is made from, told apart by identity, since comparing two long texts reads them through. */
export interface Whole {
  readonly text: string;
}

/**
 * A text as a whole one and the one stretch of it that has changed, so that an edit, a comparison and a save cost that
 * stretch. The engine joins slices of a string without copying them, but a slice that crosses a join copies the whole.
 */
export interface Edited {
  whole: Whole;
  change: Change;
}

/** The longest stretch kept apart before the text is taken as a whole of its own. */
const longestStretch = 1 << 16;

const isEmpty = ({ from, to, insert }: Change) => from === to && insert.length === 0;
/** How much longer the change makes the text. */
const growth = ({ from, to, insert }: Change) => insert.length - (to - from);

export const unedited = (text: string): Edited => ({ whole: { text }, change: { from: 0, to: 0, insert: "" } });

/** What `edited` holds, joined without being read through. */
export const textOf = ({ whole, change }: Edited) => applyChange(whole.text, change);

export const lengthOf = ({ whole, change }: Edited) => whole.text.length + growth(change);

/**
 * Whether two texts hold the same. Comparing two joined strings makes a flat copy of each, so the engine's own `===`
 * costs a long note's length in time and memory even where the lengths differ: here that is left to the last resort.
 */
export const isSameText = (one: Edited, other: Edited) =>
  one === other || (lengthOf(one) === lengthOf(other) && (isSame(one, other) ?? textOf(one) === textOf(other)));

/** `textOf(edited).slice(start, end)`, from slices that cross no join. */
function sliceOf({ whole, change }: Edited, start: number, end: number) {
  const changed = change.from + change.insert.length;
  let slice = "";
  if (start < change.from) slice += whole.text.slice(start, Math.min(end, change.from));
  if (start < changed && end > change.from)
    slice += change.insert.slice(Math.max(start, change.from) - change.from, Math.min(end, changed) - change.from);
  if (end > changed) slice += whole.text.slice(Math.max(start, changed) - growth(change), end - growth(change));
  return slice;
}

/** `edited` with `edit` made to what it holds, where `edit` counts in that text. */
export function withEdit(edited: Edited, edit: Change): Edited {
  const { whole, change } = edited;
  const [start, end] = isEmpty(change)
    ? [edit.from, edit.to]
    : [Math.min(edit.from, change.from), Math.max(edit.to, change.from + change.insert.length)];
  const insert = sliceOf(edited, start, edit.from) + edit.insert + sliceOf(edited, edit.to, end);
  const next = { from: start, to: end - growth(change), insert };
  return insert.length > longestStretch ? unedited(applyChange(whole.text, next)) : { whole, change: next };
}

/** What makes `after` of `before`, where both are made from the same whole text. */
export function changeFrom(before: Edited, after: Edited): Change | undefined {
  if (before.whole !== after.whole) return undefined;
  const changes = [before.change, after.change].filter((change) => !isEmpty(change));
  if (!changes.length) return { from: 0, to: 0, insert: "" };
  const from = Math.min(...changes.map((change) => change.from));
  const to = Math.max(...changes.map((change) => change.to));
  return { from, to: to + growth(before.change), insert: sliceOf(after, from, to + growth(after.change)) };
}

/** Whether two texts made from the same whole text are the same, or undefined where they are not so made. */
export function isSame(one: Edited, other: Edited): boolean | undefined {
  const change = changeFrom(one, other);
  return change && change.insert === sliceOf(one, change.from, change.to);
}
