import { stringify } from "yaml";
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

const mark = "\uFEFF";
const isFence = (line: string) => line.trim() === "---";
const withoutEnding = (line: string) => line.replace(/\r?\n$/, "");
const indentOf = (line: string) => line.length - line.trimStart().length;
const isListItem = (line: string) => /^-(\s|$)/.test(line.trim());

/** The lines of a text, each with its ending, so that what is kept is kept byte for byte. */
const linesOf = (text: string) => text.match(/[^\n]*\n|[^\n]+$/g) ?? [];

/** Where a comment begins on a line: a "#" after a space, outside quotes; -1 if there is none. */
function commentStart(line: string) {
  let quote = "";
  for (let index = 0; index < line.length; index++) {
    const c = line[index]!;
    if (quote) {
      if (c === quote) quote = "";
    } else if (c === '"' || c === "'") {
      quote = c;
    } else if (c === "#" && (index === 0 || line[index - 1] === " " || line[index - 1] === "\t")) {
      return index;
    }
  }
  return -1;
}

const withoutComment = (line: string) => {
  const start = commentStart(line);
  return (start < 0 ? line : line.slice(0, start)).trim();
};

const count = (text: string, c: string) => text.split(c).length - 1;

/** The key of a line of the front matter, spaced as the back end reads it. */
function keyOf(line: string) {
  const colon = line.indexOf(":");
  return colon < 0 ? undefined : line.slice(0, colon).trim();
}

/**
 * Past the lines that the value of the key on `keyLine` goes on over, as YAML or the back end's line reader takes them,
 * but not the blank lines and comments after it.
 */
function valueEnd(front: string[], keyLine: number) {
  const line = front[keyLine]!;
  const own = withoutComment(line.slice(line.indexOf(":") + 1));
  const opensList = own === "" || (own.startsWith("[") && !own.includes("]"));
  let depth = count(own, "[") - count(own, "]");
  let end = keyLine + 1;
  for (let next = keyLine + 1; next < front.length; next++) {
    const text = front[next]!;
    const content = withoutComment(text);
    if (content === "") continue;
    const inside = depth > 0 && !content.includes(":");
    const continues =
      indentOf(text) > indentOf(line) ||
      inside ||
      (opensList && isListItem(text)) ||
      (own === "" && content.startsWith("["));
    if (!continues) break;
    depth += count(content, "[") - count(content, "]");
    end = next + 1;
  }
  return end;
}

/** A value as YAML writes it on one line, quoted only where it must be. */
const yamlScalar = (value: string) => stringify(value, { lineWidth: 0 }).trimEnd();

const yamlValues = (id: string, fields: AgentFields) =>
  new Map([
    ["id", yamlScalar(id)],
    ["name", yamlScalar(oneLine(fields.name))],
    ["role", yamlScalar(oneLine(fields.role))],
    ["avatar", yamlScalar(oneLine(fields.avatar))],
    ["description", yamlScalar(oneLine(fields.description))],
    ["equipped-skills", `[${fields.equipped_skills.map(yamlScalar).join(", ")}]`],
    ["include-universal-skills", String(fields.include_universal_skills)],
  ]);

const oneLine = (text: string) => text.replace(/[\r\n]+/g, " ").trim();

/** The field of each key, to tell which of them changed. */
const keyFields = new Map<string, keyof AgentFields>([
  ["name", "name"],
  ["role", "role"],
  ["avatar", "avatar"],
  ["description", "description"],
  ["equipped-skills", "equipped_skills"],
  ["include-universal-skills", "include_universal_skills"],
]);

/**
 * The text of an agent's file. Given the file as it was and the agent as it was read, only the keys whose values
 * changed are written: every other line is kept as it was, with its ending, and the body too unless it changed.
 */
export function writeAgent(id: string, fields: AgentFields, previous = "", original?: AgentDefinition) {
  const values = yamlValues(id, fields);
  const text = previous.startsWith(mark) ? previous.slice(mark.length) : previous;
  const raw = linesOf(text);
  if (raw.length === 0 || !isFence(withoutEnding(raw[0]!))) {
    const written = [...values].map(([key, value]) => `${key}: ${value}`);
    return ["---", ...written, "---", "", fields.instructions.trim(), ""].join("\n");
  }
  const ending = raw[0]!.endsWith("\r\n") ? "\r\n" : "\n";
  const all = raw.map(withoutEnding);
  const closing = all.findIndex((line, index) => index > 0 && isFence(line));
  const end = closing < 0 ? all.length : closing;
  const front = all.slice(0, end);

  const changed = (key: string) => {
    if (key === "id") return !original || original.id !== id;
    const field = keyFields.get(key)!;
    return !original || JSON.stringify(original[field]) !== JSON.stringify(fields[field]);
  };
  const seen = new Set<string>();
  let result = previous.startsWith(mark) ? mark : "";
  for (let index = 0; index < front.length;) {
    const key = keyOf(front[index]!);
    if (index === 0 || key === undefined || !values.has(key) || !changed(key)) {
      if (key !== undefined) seen.add(key);
      result += raw[index++];
      continue;
    }
    const next = valueEnd(front, index);
    // Every copy of a repeated key goes, as the back end takes the last; the new value stands where the first stood.
    if (!seen.has(key)) {
      const line = front[index]!;
      const colon = line.indexOf(":");
      const comment = next === index + 1 ? commentStart(line.slice(colon + 1)) : -1;
      const kept = comment < 0 ? "" : ` ${line.slice(colon + 1 + comment)}`;
      result += `${line.slice(0, colon + 1)} ${values.get(key)}${kept}${raw[index]!.slice(line.length) || ending}`;
    }
    seen.add(key);
    index = next;
  }
  if (front.length > 0 && !raw[front.length - 1]!.endsWith("\n")) result += ending;
  // New keys come first, where no line left without a colon can take them in as more of its text.
  const firstKey = front.slice(1).find((line) => line.includes(":") && !line.trim().startsWith("#"));
  const indent = firstKey?.slice(0, indentOf(firstKey)) ?? "";
  const added = [...values]
    .filter(([key]) => !seen.has(key) && changed(key))
    .map(([key, value]) => `${indent}${key}: ${value}${ending}`);
  const opening = (previous.startsWith(mark) ? mark.length : 0) + raw[0]!.length;
  const openingEnding = raw[0]!.endsWith("\n") ? "" : ending;
  result = result.slice(0, opening) + openingEnding + added.join("") + result.slice(opening);
  const bodyKept = closing >= 0 && original && original.instructions === fields.instructions;
  if (bodyKept) return result + raw.slice(closing).join("");
  return result + ["---", "", fields.instructions.trim(), ""].join(ending);
}
