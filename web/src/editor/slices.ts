/** Work that gives way after each step, and ends with what it made. */
export type Steps<T> = Generator<void, T>;

/** What one slice may hold the page for: a key waits at most that behind it. */
const sliceMs = 4;

const later = (() => {
  // A message comes back sooner than a timer, which the page spaces out when timers follow one another.
  const channel = new MessageChannel();
  const waiting: (() => void)[] = [];
  channel.port1.onmessage = () => waiting.shift()?.();
  return (run: () => void) => {
    waiting.push(run);
    channel.port2.postMessage(null);
  };
})();

/**
 * Runs `steps` in slices of the page's time, from this one on or, `soon`, from the next, and gives what they made
 * unless stopped first.
 */
export function sliced<T>(steps: Steps<T>, done: (made: T) => void, soon = false): () => void {
  let stopped = false;
  const slice = () => {
    if (stopped) return;
    const until = performance.now() + sliceMs;
    for (let step = steps.next(); ; step = steps.next()) {
      if (step.done) return done(step.value);
      if (performance.now() >= until) return later(slice);
    }
  };
  if (soon) later(slice);
  else slice();
  return () => (stopped = true);
}
