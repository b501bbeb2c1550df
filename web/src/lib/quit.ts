import * as api from "../api";

const flushes = new Set<() => unknown>();
let calls = 0;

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

export async function prepareToQuit() {
  let seen: number;
  do {
    seen = calls;
    await Promise.allSettled([...flushes].map(async (flush) => flush()));
    await new Promise((resolve) => setTimeout(resolve, quietMs));
  } while (calls !== seen);
  await api.readyToQuit();
}
