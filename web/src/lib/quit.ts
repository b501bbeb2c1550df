import * as api from "../api";

const flushes = new Set<() => unknown>();
let calls = 0;
/** What the back end gives the page to save in, from its telling the page to quit. */
const timeToQuitMs = 1500;
let quitBegan: number | undefined;

/**
 * Keys pressed just before Quit can reach the page after it has begun to save, one round trip after another. This long
 * without a new call to `beforeQuit` means that none is left on its way.
 */
const quietMs = 100;

/**
 * Has `flush` called and awaited before Kvaro quits, for a second and a half at most. Returns what undoes this.
 * A call while Kvaro quits means more to save, so every flush runs again.
 */
export function beforeQuit(flush: () => unknown): () => void {
  flushes.add(flush);
  calls++;
  return () => void flushes.delete(flush);
}

/** How long a flush may still run before Kvaro leaves without it, or Infinity while it does not quit. */
export const timeLeftToQuit = () => (quitBegan === undefined ? Infinity : quitBegan + timeToQuitMs - performance.now());

export async function prepareToQuit() {
  quitBegan ??= performance.now();
  let seen: number;
  do {
    seen = calls;
    await Promise.allSettled([...flushes].map(async (flush) => flush()));
    await new Promise((resolve) => setTimeout(resolve, quietMs));
  } while (calls !== seen);
  await api.readyToQuit();
}
