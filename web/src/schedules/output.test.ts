import { expect, test } from "vitest";
import { append, noOutput, outputOf, type Line } from "./output";

const numbered = (from: number, to: number): Line[] =>
  Array.from({ length: to - from + 1 }, (_, index) => ({ stream: "stdout", text: String(from + index) }));
const texts = (lines: Line[]) => lines.map(({ text }) => text);

test("an endless run keeps its first and its last lines, whichever batches brought them", () => {
  let output = append(noOutput, numbered(1, 300));
  output = append(output, numbered(301, 900));
  output = append(output, numbered(5000, 5600), 4099);
  expect(texts(output.head)).toEqual(texts(numbered(1, 500)));
  expect(texts(output.lines)).toEqual(texts(numbered(5101, 5600)));
  expect(output.omitted).toBe(5600 - 500 - 500);
});

test("lines left out drop the last ones held, which no longer adjoin what follows", () => {
  const output = append(append(noOutput, numbered(1, 510)), numbered(600, 601), 89);
  expect(texts(output.lines)).toEqual(["600", "601"]);
  expect(output.omitted).toBe(10 + 89);
});

test("a record is shown as a run is, and a long line is cut", () => {
  const output = outputOf({
    id: "run",
    scheduleId: "s",
    startedAt: "",
    endedAt: "",
    exitCode: 0,
    status: "success",
    stdout: `${"x".repeat(3000)}\n${texts(numbered(2, 1200)).join("\n")}\n`,
    stderr: "",
  });
  expect(output.head[0]?.text).toBe(`${"x".repeat(2000)}…`);
  expect(output.head).toHaveLength(500);
  expect(texts(output.lines).at(-1)).toBe("1200");
  expect(output.omitted).toBe(200);
});

test("lines of any width are held to a bounded length, and the first and last are kept", () => {
  const wide = (from: number, to: number) =>
    numbered(from, to).map((line) => ({ ...line, text: line.text.padEnd(1999, ".") }));
  let output = noOutput;
  for (let batch = 0; batch < 20; batch++) output = append(output, wide(batch * 100 + 1, batch * 100 + 100));
  const length = [...output.head, ...output.lines].reduce((sum, { text }) => sum + text.length, 0);
  expect(length).toBeLessThanOrEqual(150_000);
  expect([output.head[0]?.text, output.lines.at(-1)?.text]).toEqual(texts(wide(1, 1)).concat(texts(wide(2000, 2000))));
  expect(output.head.length + output.omitted + output.lines.length).toBe(2000);
});
