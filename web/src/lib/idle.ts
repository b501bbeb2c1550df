/**
 * This web view has no idle callbacks, and without them the editor parses a long note in slices of a tenth of a
 * second, which a key typed meanwhile waits behind. Told that no idle time is left, it takes its shortest slices.
 */
if (typeof globalThis.requestIdleCallback === "undefined") {
  const deadline = { didTimeout: false, timeRemaining: () => 0 };
  globalThis.requestIdleCallback = (run: IdleRequestCallback) =>
    setTimeout(() => run(deadline), 0) as unknown as number;
  globalThis.cancelIdleCallback = (handle: number) => clearTimeout(handle);
}
