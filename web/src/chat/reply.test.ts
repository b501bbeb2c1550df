import { expect, test } from "vitest";
import { addLeftOut, addLine, blocksOf, emptyReply, endReply, keyOf, replyBounds, type Ending } from "./reply";

const says = (part: object, more = {}) => ({ type: "assistant", message: { content: [part] }, ...more });
const text = (text: string, more = {}) => says({ type: "text", text }, more);
const call = (id: string) => says({ type: "tool_use", id, name: "Read" });
const outcome = (tool_use_id: string, content: unknown, is_error = false) =>
  says({ type: "tool_result", tool_use_id, content, is_error }, { type: "user" });
const result = (more = {}) => ({ type: "result", is_error: false, ...more });
const play = (...lines: unknown[]) => lines.reduce(addLine, emptyReply("id", 0));

test("a turn keeps its order, and results find their calls", () => {
  const reply = play(
    says({ type: "thinking", thinking: "Hm" }, { thinking_duration_ms: 1200 }),
    text("Looking."),
    call("a"),
    call("b"),
    text("A sub-agent's aside", { parent_tool_use_id: "a" }),
    outcome("b", "No such file", true),
    outcome("a", [{ type: "text", text: "found" }, { type: "image" }]),
    text("Done."),
    result({ result: "Done." }),
  );
  expect(reply.blocks).toEqual([
    { type: "thinking", content: "Hm" },
    { type: "text", content: "Looking." },
    { type: "tool_calls", ids: ["a", "b"] },
    { type: "text", content: "Done." },
  ]);
  expect(reply).toMatchObject({ content: "Looking.\n\nDone.", thinking: "Hm", thinkingDuration: 1200 });
  expect(reply.toolCalls).toEqual([
    { id: "a", name: "Read", input: {}, status: "completed", result: "found\n[image]" },
    { id: "b", name: "Read", input: {}, status: "error", result: "No such file", error: "No such file" },
  ]);
});

test.each([
  ["a failure said twice", [text("400", { error: "x" }), result({ is_error: true, result: "400" })], "error", "400"],
  [
    "a failure that is also output",
    [{ raw: "Gone" }, result({ is_error: true, errors: ["Gone"] }), { raw: "Gone" }],
    "error",
    "Gone",
  ],
  ["a bare failure", [result({ is_error: true, subtype: "max_turns" })], "error", "The assistant failed (max_turns)."],
  ["denials", [result({ permission_denials: [{ tool_name: "Write" }, { tool_name: "Write" }] })], "denied", "Write"],
  ["an answer in the result alone", [result({ result: "Hi" })], "text", "Hi"],
  [
    "plain lines among odd ones",
    [{ raw: "a" }, null, 7, "x", { message: { content: [null] } }, { raw: "b" }],
    "output",
    "a\nb",
  ],
])("one block shows %s", (_, lines, type, content) => {
  expect(play(...lines).blocks).toEqual([{ type, content }]);
});

test.each<[unknown[], Ending, string, true | undefined, string]>([
  [[result()], "No result received", "No result received", undefined, "tool_calls"],
  [[], "No result received", "Interrupted", true, "error"],
  [[], "Cancelled", "Cancelled", true, "tool_calls"],
])("no call stays running after %j and %s", (lines, ending, error, isInterrupted, lastBlock) => {
  const reply = endReply(play(call("a"), ...lines), ending);
  expect(reply).toMatchObject({ isInterrupted, toolCalls: [{ status: "error", error }] });
  expect(reply.blocks.at(-1)?.type).toBe(lastBlock);
});

const image = { localPath: "a.png", prompt: "A cat", timestamp: 1, model: "m" };
const imageLine = (patch = {}) => ` KVARO_IMAGE_META:${JSON.stringify({ ...image, ...patch })}`;

test("an image line becomes an image", () => {
  expect(play(text(`Here\n${imageLine()}`))).toMatchObject({ content: "Here", generatedImages: [image] });
});

test.each([
  ...[{ model: undefined }, { timestamp: 1.5 }, { timestamp: -1 }, { blobUrl: 7 }, { prompt: "\ud800" }].map(imageLine),
  "KVARO_IMAGE_META:null",
  "KVARO_IMAGE_META:{",
])("%s could not be saved as an image, so it stays text", (line) => {
  const { content, generatedImages } = play(text(line));
  expect([content, generatedImages]).toEqual([line, undefined]);
});

test.each<[unknown]>([[undefined], [0], [[]], [[{ type: "text", text: "?" }]]])(
  "stored blocks %j give way to the text",
  (blocks) => {
    const message = { id: "id", role: "assistant", content: "Hi", timestamp: 0, blocks };
    expect(blocksOf(message)).toEqual([{ type: "text", content: "Hi" }]);
  },
);

test("a reply that runs on keeps its first and last parts whole, and says how many it left out between", () => {
  const bounds = { ...replyBounds };
  Object.assign(replyBounds, { headLength: 30, tailLength: 40, headBlocks: 3, tailBlocks: 4 });
  try {
    const lines = Array.from({ length: 100 }, (_, index) => `Line ${index}.`);
    const reply = play(...lines.map((line) => text(line)), { raw: "x".repeat(500) });
    const contents = reply.blocks.map((block) => ("content" in block ? block.content : block.type));
    const [marker] = contents.splice(3, 1);
    const left = Number(/\[… (\d+) more parts/.exec(marker!)?.[1]);
    expect(contents).toEqual([...lines.slice(0, 3), ...lines.slice(3 + left), "x".repeat(500)]);
    expect(contents.length).toBeLessThanOrEqual(3 + 2 * 4);
    expect(reply.content).toBe([...lines.slice(0, 3), marker, ...lines.slice(3 + left)].join("\n\n"));
    // Each block keeps its place in the whole, so that a view draws again only what is new.
    const keys = reply.blocks.map((_, index) => keyOf(reply, index));
    const tailKeys = Array.from({ length: 101 - 3 - left }, (_, index) => 3 + left + index);
    expect(keys).toEqual([0, 1, 2, "left out", ...tailKeys]);
  } finally {
    Object.assign(replyBounds, bounds);
  }
});

test("each line costs what it holds, not what came before it", () => {
  const line = text("A line of an answer that does not end.");
  const started = performance.now();
  let reply = emptyReply("id", 0);
  for (let count = 0; count < 50_000; count++) reply = addLine(reply, count % 10 ? line : { raw: "said aside" });
  expect(performance.now() - started).toBeLessThan(3000);
  expect(reply.blocks.length).toBeLessThanOrEqual(replyBounds.headBlocks + 1 + 2 * replyBounds.tailBlocks);
});

test("lines left out before a batch stand as one line of the answer, where they were", () => {
  const reply = addLine(addLeftOut(play(text("First.")), 12345), text("Last."));
  expect(reply.blocks.map((block) => "content" in block && block.content)).toEqual([
    "First.",
    "[… 12,345 more lines of this answer came too fast to show …]",
    "Last.",
  ]);
  expect(reply.content).toContain("First.\n\n[… 12,345 more lines");
});
