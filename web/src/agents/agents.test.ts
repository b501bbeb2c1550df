import { expect, test } from "vitest";
import type { AgentDefinition } from "../api";
import { freshId, writeAgent } from "./definition";
import { composePrompt } from "./prompt";

test.each([
  ["Café Critic!", "cafe-critic"],
  ["編集者", "agent"],
  ["Writer", "writer-3"],
])("the id for %s is %s", (name, id) => {
  expect(freshId(name, [{ id: "writer", filename: "writer-2.md" } as AgentDefinition])).toBe(id);
});

test("saving an agent keeps the keys that the form lacks, and lets no field add one", () => {
  const fields = {
    name: "New\nid: other",
    role: "",
    avatar: "N",
    description: "a: b",
    equipped_skills: ["x", "y"],
    include_universal_skills: false,
    instructions: "Be brief.\n---\n",
  };
  expect(writeAgent("new", fields, "---\r\n name : Old\r\ntools:\r\n  - Read\r\n---\r\nNote: old body")).toBe(
    "---\nid: new\nname: New id: other\nrole:\navatar: N\ndescription: a: b\nequipped-skills: [x, y]\n" +
      "include-universal-skills: false\ntools:\n  - Read\n---\n\nBe brief.\n---\n",
  );
});

test.each([
  ["too many bytes", "é".repeat(70_000)],
  ["a NUL", "a\0b"],
  ["no readable text", undefined],
])("a passage with %s is pointed to, and the next is still given", (_, text) => {
  const prompt = composePrompt([
    { heading: "# A", text, source: "/a" },
    { heading: "# B", text: "Short.", source: "/b" },
  ]);
  expect(prompt.slice(prompt.indexOf("# A"))).toBe("# A\n\nRead this from /a.\n\n# B\n\nShort.");
});
