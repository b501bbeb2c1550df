import { computed, signal, type ReadonlySignal } from "@preact/signals";
import * as api from "../api";
import { createQueue } from "../lib/queue";
import { agentKey, agentName, freshId, isIdentifier, writeAgent, type AgentFields } from "./definition";

export interface Skill {
  slug: string;
  builtIn: boolean;
  /** Given to every agent that takes shared skills. */
  shared: boolean;
}

const library = signal({ agents: [] as api.AgentDefinition[], chosen: [] as string[], skills: [] as Skill[] });
const enqueue = createQueue();

export const agents = computed(() => library.value.agents);
export const skills = computed(() => library.value.skills);

/** In the order of choosing, without those whose files are gone. */
export const chosenAgents: ReadonlySignal<api.AgentDefinition[]> = computed(() =>
  library.value.chosen.flatMap((key) => agents.value.find((agent) => agentKey(agent) === key) ?? []),
);

export const isChosen = (agent: api.AgentDefinition) => library.value.chosen.includes(agentKey(agent));

async function load() {
  const [agents, chosen, slugs, builtIn, shared] = await Promise.all([
    api.getKvaroAgents(),
    api.getSelectedAgents(),
    api.getAllSkills(),
    api.getBuiltinSkillSlugs(),
    api.getUniversalSkillSlugs(),
  ]);
  const describe = (slug: string) => ({ slug, builtIn: builtIn.includes(slug), shared: shared.includes(slug) });
  library.value = { agents, chosen, skills: [...new Set(slugs)].map(describe) };
}

/** The assistant and the user's other programs change these files too, so call this before relying on them. */
export const reloadLibrary = () => enqueue(load);

/** Reloads after a failure as well, since a command may have done part of its work. */
const change = (action: () => Promise<unknown>) => enqueue(() => action().finally(load));

async function replaceChoice(key: string, replacement: string[]) {
  const others = (await api.getSelectedAgents()).filter((other) => other !== key);
  await api.setSelectedAgents([...others, ...replacement]);
}

export const chooseAgent = (agent: api.AgentDefinition, chosen: boolean) =>
  change(() => replaceChoice(agentKey(agent), chosen ? [agentKey(agent)] : []));

export const createAgent = (fields: AgentFields) =>
  change(async () => {
    const others = await api.getKvaroAgents();
    const name = fields.name.trim();
    if (others.some((other) => !other.is_default && agentName(other) === name)) {
      throw new Error(`Another agent already has name "${name}". Choose a unique name.`);
    }
    const id = freshId(name, others);
    await api.createAgent(id, writeAgent(id, fields));
  });

export const saveAgent = (agent: api.AgentDefinition, fields: AgentFields) =>
  change(async () => {
    const key = agentKey(agent);
    const id = isIdentifier(key) ? key : freshId(key, agents.peek());
    await api.saveAgentContent(key, writeAgent(id, fields, await api.getAgentContent(key), agent));
    if (id !== key && isChosen(agent)) await replaceChoice(key, [id]);
  });

export const deleteAgent = (agent: api.AgentDefinition) =>
  change(async () => {
    await api.deleteAgent(agentKey(agent));
    await replaceChoice(agentKey(agent), []);
  });

export const equipAgent = (agent: api.AgentDefinition, slug: string) =>
  change(() => api.addSkillToAgent(agentKey(agent), slug));

export const createSkill = (slug: string, content: string) => change(() => api.createSkill(slug, content));

export const shareSkill = (slug: string, shared: boolean) => change(() => api.setSkillScope(slug, shared));

export const deleteSkill = (slug: string) => change(() => api.deleteSkill(slug));
