// @vitest-environment jsdom
import { render } from "preact";
import { act } from "preact/test-utils";
import { expect, test } from "vitest";
import { Message } from "./Message";
import { addLine, addOutput, emptyReply, type Reply } from "./reply";

const says = (part: object, more = {}) => ({ type: "assistant", message: { content: [part] }, ...more });
const call = (id: string, file_path: string) => says({ type: "tool_use", id, name: "Read", input: { file_path } });
const outcome = (tool_use_id: string, content: string, is_error = false) =>
  says({ type: "tool_result", tool_use_id, content, is_error }, { type: "user" });

// The reply adds to its blocks and calls in place, so a part that is not drawn again must still show what it holds.
test.each<[string, unknown[], (reply: Reply) => Reply, string]>([
  ["a line added to the output", [{ raw: "first line" }], (reply) => addOutput(reply, "second line"), "second line"],
  ["a call added to the last", [call("a", "a.md")], (reply) => addLine(reply, call("b", "b.md")), "b.md"],
  ["a call's failure", [call("a", "a.md")], (reply) => addLine(reply, outcome("a", "No such file", true)), "No such"],
])("a reply that changes in place shows %s", (_, lines, change, shown) => {
  const place = document.createElement("div");
  let reply = lines.reduce(addLine, emptyReply("id", 0));
  const draw = () => act(() => render(<Message message={reply} />, place));
  draw();
  expect(place.textContent).not.toContain(shown);
  reply = change(reply);
  draw();
  expect(place.textContent).toContain(shown);
});
