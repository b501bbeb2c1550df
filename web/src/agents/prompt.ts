import * as api from "../api";
import { errorText } from "../lib/errors";
import { showToast } from "../ui";
import { agentName } from "./definition";
import { chosenAgents, reloadLibrary } from "./store";

/** The prompt travels as one argument, which may hold 128 KiB. The rest is for what the chat adds. */
const mostBytes = 100_000;

const memoryFolder = "~/.kvaro/memory";

const introduction = `You are the assistant in Kvaro, a note-taking program. Your working folder is the user's vault, \
and their notes are the Markdown files in it. Read the notes that bear on a question before you answer, change only \
what you are asked to, and say which notes you changed. Answer briefly, in Markdown.

# Memory

What you remember across conversations is kept in ${memoryFolder}: one Markdown file for each item, and a line for \
each in MEMORY.md. Save there what the user asks you to remember and what will matter again, but never a secret.`;

export interface Passage {
  heading: string;
  text?: string;
  /** Where the assistant can read the text, if it is missing here or does not fit. */
  source: string;
}

/** Earlier passages have the first claim on the room. */
export function composePrompt(passages: Passage[]) {
  const size = (text: string) => new TextEncoder().encode(text).length;
  return passages.reduce((prompt, { heading, text, source }) => {
    const start = `${prompt}\n\n${heading}\n\n`;
    // No argument can hold a NUL.
    const fits = text !== undefined && !text.includes("\0") && size(start + text) <= mostBytes;
    return start + (fits ? text : `Read this from ${source}.`);
  }, introduction);
}

async function memoryPassages(): Promise<Passage[]> {
  try {
    const text = await api.readGlobalMemory();
    return text === null ? [] : [{ heading: "## What you remember", text, source: memoryFolder }];
  } catch (error) {
    showToast(`The assistant is answering without its memory. ${errorText(error)}`, "warning");
    return [];
  }
}

const agentPassage = (agent: api.AgentDefinition): Passage => ({
  heading: `# Act as ${agentName(agent)}${agent.role && ` (${agent.role})`}`,
  text: agent.instructions || agent.description,
  source: agent.filepath,
});

/** The text is given whole, since without auto-approve the assistant may not read outside the vault. */
async function skillPassage(path: string): Promise<Passage> {
  const text = await api.readFile(path).catch(() => undefined);
  return { heading: `# A skill to use when it applies: ${path}`, text, source: path };
}

/** From the memory, the chosen agents and their skills, as the files are now. */
export async function buildSystemPrompt(): Promise<string> {
  const [memory] = await Promise.all([memoryPassages(), reloadLibrary()]);
  const chosen = chosenAgents.peek();
  const paths = await Promise.all(chosen.map((agent) => api.getEffectiveSkillFilePaths(agent.id)));
  const skills = await Promise.all([...new Set(paths.flat())].map(skillPassage));
  return composePrompt([...memory, ...chosen.map(agentPassage), ...skills]);
}
