// @vitest-environment jsdom
import { render } from "preact";
import { act } from "preact/test-utils";
import { expect, test } from "vitest";
import { Markdown } from "./Markdown";

/** A task that queues behind the drawing's next, as the page's other work does. */
const nextTask = () =>
  new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve(undefined);
    };
    channel.port2.postMessage(null);
  });

test("deferred texts are drawn in later tasks that leave room for others, shown a few at a time, and show what they had, or their text, until then", async () => {
  const place = document.createElement("div");
  const texts = (word: string) => Array.from({ length: 300 }, (_, index) => `**${word}** ${index}`);
  const draw = (all: string[]) =>
    act(() =>
      render(
        <>
          {all.map((text, index) => (
            <Markdown key={index} text={text} deferred />
          ))}
        </>,
        place,
      ),
    );
  const drawn = (word: string) =>
    [...place.querySelectorAll("strong")].filter((strong) => strong.textContent === word).length;

  draw(texts("first"));
  expect(drawn("first")).toBe(0);
  expect(place.textContent).toContain("**first** 299");
  // Other tasks, queued after the drawing began, run before it ends; the page changes far less often than that.
  const seen = new Set<number>();
  let tasks = 0;
  for (; drawn("first") < 300; tasks++) {
    await nextTask();
    seen.add(drawn("first"));
  }
  expect(tasks).toBeGreaterThan(1);
  expect(seen.size).toBeLessThan(tasks);

  draw(texts("second"));
  expect([drawn("first"), drawn("second")]).toEqual([300, 0]);
  // A text replaced before it was drawn is never drawn, and one that has gone costs nothing.
  draw(texts("third").slice(0, 10));
  while (drawn("third") < 10) await nextTask();
  await nextTask();
  expect([drawn("second"), drawn("third"), place.children.length]).toEqual([0, 10, 10]);
});
