/** Gives a function that runs its tasks one after another, whether or not the earlier ones fail. */
export function createQueue() {
  let last: Promise<unknown> = Promise.resolve();
  return <T>(task: () => T | Promise<T>): Promise<T> => {
    const result = last.then(task);
    last = result.catch(() => {});
    return result;
  };
}

/** The same, with a queue for each key. */
export function createQueues() {
  const queues = new Map<string, ReturnType<typeof createQueue>>();
  return <T>(key: string, task: () => T | Promise<T>): Promise<T> => {
    if (!queues.has(key)) queues.set(key, createQueue());
    return queues.get(key)!(task);
  };
}
