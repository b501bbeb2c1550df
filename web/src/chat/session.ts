import * as api from "../api";

export interface SessionHandlers {
  onInit(programSession: string): void;
  onLines(lines: unknown[], leftOut: number): void;
  onErrorOutput(text: string): void;
}

/** Error output has a pipe of its own, so its last lines can trail the end. */
const lateOutputMs = 2000;

/** Starts one run of the agent program, and misses none of its events. */
export async function startSession(options: api.ChatOptions, handlers: SessionHandlers) {
  let id: string | undefined;
  const early: (() => void)[] = [];
  let finish!: () => void;
  const done = new Promise<void>((resolve) => (finish = resolve));

  function own<Data>(handle: (data: Data) => void) {
    return function deliver(event: { session_id: string; data: Data }) {
      if (id === undefined) early.push(() => deliver(event));
      else if (event.session_id === id) handle(event.data);
    };
  }

  const stops = await Promise.all([
    api.listen(
      "chat:init",
      own((data) => handlers.onInit(data.claude_session_id)),
    ),
    api.listen(
      "chat:stream",
      own((data) => handlers.onLines(data.lines, data.left_out)),
    ),
    api.listen(
      "chat:error",
      own((data) => handlers.onErrorOutput("stderr" in data ? data.stderr : data.error)),
    ),
    api.listen(
      "chat:done",
      own<null>(() => finish()),
    ),
  ]);
  const stopListening = () => stops.forEach((stop) => stop());

  try {
    id = await api.startChat(options);
  } catch (error) {
    stopListening();
    throw error;
  }
  early.splice(0).forEach((deliver) => deliver());
  let isEnded = false;
  void done.then(() => isEnded || setTimeout(stopListening, lateOutputMs));
  /** Ends the turn here at once, leaving unread whatever is still on its way: a program that wrote fast may have
   * seconds of output in flight when it is stopped. */
  function end() {
    isEnded = true;
    stopListening();
    finish();
  }
  return { id, done, end };
}
