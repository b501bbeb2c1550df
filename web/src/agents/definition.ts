import type { AgentDefinition } from "../api";

export type AgentFields = Pick<
  AgentDefinition,
  "name" | "role" | "avatar" | "description" | "equipped_skills" | "include_universal_skills" | "instructions"
>;

const fileStem = (agent: AgentDefinition) => agent.filename.replace(/\.md$/, "");

/** What the back end finds an agent by. A file written by hand may have no id. */
export const agentKey = (agent: AgentDefinition) => agent.id || fileStem(agent);

export const agentName = (agent: AgentDefinition) => agent.name || agentKey(agent);

export const isIdentifier = (text: string) => /^[\w-]+$/.test(text);

/** An id made from a name, which is neither the id nor the file name of one of `others`. */
export function freshId(name: string, others: AgentDefinition[]) {
  const unaccented = name.normalize("NFKD").replace(/\p{M}/gu, "");
  const base = unaccented.toLowerCase().match(/\w+/g)?.join("-") ?? "agent";
  const taken = new Set(others.flatMap((other) => [other.id, fileStem(other)]));
  let id = base;
  for (let number = 2; taken.has(id); number++) id = `${base}-${number}`;
  return id;
}

function frontMatter(text: string) {
  const lines = text.split(/\r?\n/).slice(1);
  const end = lines.findIndex((line) => line.trim() === "---");
  return end < 0 ? lines : lines.slice(0, end);
}

/** The text of an agent's file. What the front matter of `previous` holds beyond the fields is kept. */
export function writeAgent(id: string, fields: AgentFields, previous = "") {
  const values = new Map([
    ["id", id],
    ["name", fields.name],
    ["role", fields.role],
    ["avatar", fields.avatar],
    ["description", fields.description],
    ["equipped-skills", `[${fields.equipped_skills.join(", ")}]`],
    ["include-universal-skills", String(fields.include_universal_skills)],
  ]);
  const written = [...values].map(([key, value]) => `${key}: ${value.replace(/[\r\n]+/g, " ").trim()}`.trim());
  const kept = frontMatter(previous).filter((line) => !values.has(line.split(":")[0]!.trim()));
  return ["---", ...written, ...kept, "---", "", fields.instructions.trim(), ""].join("\n");
}
