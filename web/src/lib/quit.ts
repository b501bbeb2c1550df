import * as api from "../api";

const flushes = new Set<() => unknown>();

/** Has `flush` called and awaited before Kvaro quits, for half a second at most. Returns what undoes this. */
export function beforeQuit(flush: () => unknown): () => void {
  flushes.add(flush);
  return () => void flushes.delete(flush);
}

export async function prepareToQuit() {
  await Promise.allSettled([...flushes].map(async (flush) => flush()));
  await api.readyToQuit();
}
