import { expect, test } from "vitest";
import { parse } from "yaml";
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
    equipped_skills: ["x", "true"],
    include_universal_skills: false,
    instructions: "Be brief.\n---\n",
  };
  expect(writeAgent("new", fields, "---\r\nname : Old\r\ntools:\r\n  - Read\r\n---\r\nNote: old body")).toBe(
    '---\r\nid: new\r\nrole: ""\r\navatar: N\r\ndescription: "a: b"\r\nequipped-skills: [x, "true"]\r\n' +
      'include-universal-skills: false\r\nname : "New id: other"\r\ntools:\r\n  - Read\r\n---\r\n\r\n' +
      "Be brief.\n---\r\n",
  );
  expect(writeAgent("new", fields)).toBe(
    '---\nid: new\nname: "New id: other"\nrole: ""\navatar: N\ndescription: "a: b"\n' +
      'equipped-skills: [x, "true"]\ninclude-universal-skills: false\n---\n\nBe brief.\n---\n',
  );
});

/** The skills as a YAML reader takes them from an agent's file. */
function skillsByYaml(text: string) {
  const front = text.replace(/^\uFEFF/, "").split(/\r?\n/);
  const end = front.findIndex((line, index) => index > 0 && line.trim() === "---");
  const values = parse(front.slice(1, end).join("\n")) as Record<string, unknown> | null;
  return values?.["equipped-skills"] ?? [];
}

const agentOf = (skills: string[]): AgentDefinition => ({
  id: "w",
  name: "W",
  role: "",
  avatar: "🤖",
  equipped_skills: skills,
  allowed_skill_types: [],
  include_universal_skills: true,
  description: "d",
  instructions: "Body",
  filename: "w.md",
  filepath: "",
  is_default: false,
});

test.each([
  ["quoted items", `equipped-skills: ["a", 'b']\n`, "equipped-skills: [a, b, zz]\n", "equipped-skills: [b]\n"],
  [
    "a comment after the list",
    "equipped-skills: [a, b] # two skills\nname: W\n",
    "equipped-skills: [a, b, zz] # two skills\nname: W\n",
    "equipped-skills: [b] # two skills\nname: W\n",
  ],
  [
    "comments among the items",
    "equipped-skills: # the list\n  - a # first\n  # more\n  - b\nname: W\n",
    "equipped-skills: [a, b, zz]\nname: W\n",
    "equipped-skills: [b]\nname: W\n",
  ],
  [
    "a list on the next line",
    "equipped-skills:\n  [a, b]\ninclude-universal-skills: true\n",
    "equipped-skills: [a, b, zz]\ninclude-universal-skills: true\n",
    "equipped-skills: [b]\ninclude-universal-skills: true\n",
  ],
  [
    "a blank line in a block list, and what follows",
    "equipped-skills:\n  - a\n\n  - b\n\n# next\ninclude-universal-skills: true\n",
    "equipped-skills: [a, b, zz]\n\n# next\ninclude-universal-skills: true\n",
    "equipped-skills: [b]\n\n# next\ninclude-universal-skills: true\n",
  ],
  [
    "CRLF",
    "# agent\r\nid: w # the id\r\nequipped-skills: [a, b]\r\n",
    "# agent\r\nid: w # the id\r\nequipped-skills: [a, b, zz]\r\n",
    "# agent\r\nid: w # the id\r\nequipped-skills: [b]\r\n",
  ],
])("a skill equipped or taken off in the page rewrites that value alone, with %s", (_, front, equipped, unequipped) => {
  for (const mark of ["", "\uFEFF"]) {
    const ending = front.includes("\r\n") ? "\r\n" : "\n";
    const file = (middle: string) => `${mark}---${ending}${middle}---${ending}Body${ending}`;
    const original = agentOf(["a", "b"]);
    const fields = (skills: string[]) => ({ ...original, equipped_skills: skills });
    const more = writeAgent("w", fields(["a", "b", "zz"]), file(front), original);
    expect(more).toBe(file(equipped));
    expect(skillsByYaml(more)).toEqual(["a", "b", "zz"]);
    const fewer = writeAgent("w", fields(["b"]), file(front), original);
    expect(fewer).toBe(file(unequipped));
    expect(skillsByYaml(fewer)).toEqual(["b"]);
    expect(writeAgent("w", fields(["a", "b"]), file(front), original)).toBe(file(front));
  }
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
