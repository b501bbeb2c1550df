// @vitest-environment jsdom
import { render } from "preact";
import { act } from "preact/test-utils";
import { expect, test } from "vitest";
import { useAsync, type Async } from "./hooks";

test("reloads during a slow load wait for its answer, which shows, and then make one load more", async () => {
  const answers: ((value: string) => void)[] = [];
  const load = () => new Promise<string>((resolve) => answers.push(resolve));
  let state!: Async<string>;
  function Shows() {
    state = useAsync(load);
    return <p>{state.value ?? "…"}</p>;
  }
  const place = document.createElement("div");
  act(() => render(<Shows />, place));
  act(() => state.reload());
  act(() => state.reload());
  expect(answers).toHaveLength(1);

  await act(async () => answers[0]!("first"));
  expect([place.textContent, state.loading, answers.length]).toEqual(["first", true, 2]);
  await act(async () => answers[1]!("second"));
  expect([place.textContent, state.loading, answers.length]).toEqual(["second", false, 2]);
});

test("a load is told that it is not wanted once its inputs change or its component goes, and not for a reload", async () => {
  const signals: AbortSignal[] = [];
  const answers: ((value: string) => void)[] = [];
  const load = (signal: AbortSignal) => {
    signals.push(signal);
    return new Promise<string>((resolve) => answers.push(resolve));
  };
  let state!: Async<string>;
  function Shows({ input }: { input: number }) {
    state = useAsync(load, [input]);
    return <p>{state.value ?? "…"}</p>;
  }
  const place = document.createElement("div");
  act(() => render(<Shows input={1} />, place));
  act(() => state.reload());
  await act(async () => answers[0]!("first"));
  expect(signals.map((signal) => signal.aborted)).toEqual([false, false]);

  act(() => render(<Shows input={2} />, place));
  expect(signals.map((signal) => signal.aborted)).toEqual([false, true, false]);
  act(() => render(null, place));
  expect(signals.map((signal) => signal.aborted)).toEqual([false, true, true]);
});
