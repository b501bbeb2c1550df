import * as api from "../api";

const flushes = new Set<() => unknown>();
let calls = 0;
/** What the back end gives the page to save in, from its telling the page to quit. */
const timeToQuitMs = 1500;
let quitBegan: number | undefined;

/**
 * Keys pressed just before Quit can reach the page after it has begun to save, one round trip after another. The shell
 * says how many presses it has given the page, and those not yet seen are waited for; this long without a new call to
 * `beforeQuit` then means that what they changed has been handed over.
 */
const quietMs = 100;

/** Every press, before anything else hears it, though a handler may stop it going further. */
let keysSeen = 0;
if (typeof window !== "undefined") addEventListener("keydown", () => void keysSeen++, { capture: true });

async function keysArrived(sent: number) {
  while (keysSeen < sent && timeLeftToQuit() > quietMs) await new Promise((resolve) => setTimeout(resolve, 10));
}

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

export async function prepareToQuit(told?: { keysSent?: number } | null) {
  quitBegan ??= performance.now();
  await keysArrived(told?.keysSent ?? 0);
  let seen: number;
  do {
    seen = calls;
    await Promise.allSettled([...flushes].map(async (flush) => flush()));
    await new Promise((resolve) => setTimeout(resolve, quietMs));
  } while (calls !== seen);
  await api.readyToQuit();
}
