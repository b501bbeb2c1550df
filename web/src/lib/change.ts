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
