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
