import { invoke } from "./bridge";

export interface AgentDefinition {
  id: string;
  name: string;
  role: string;
  avatar: string;
  equipped_skills: string[];
  allowed_skill_types: string[];
  include_universal_skills: boolean;
  description: string;
  instructions: string;
  filename: string;
  filepath: string;
  /** A shipped agent, which cannot be changed. */
  is_default: boolean;
}

export interface ClaudeCliStatus {
  installed: boolean;
  authenticated: boolean;
  error: string | null;
}

export const getKvaroAgents = () => invoke<AgentDefinition[]>("get_kvaro_agents");

export const getAgentContent = (id: string) => invoke<string>("get_agent_content", { id });

export const createAgent = (slug: string, content: string) => invoke("create_agent", { slug, content });

export const saveAgentContent = (id: string, content: string) => invoke("save_agent_content", { id, content });

export const deleteAgent = (id: string) => invoke("delete_agent", { id });

export const addSkillToAgent = (agentId: string, skillSlug: string) =>
  invoke("add_skill_to_agent", { agentId, skillSlug });

export const getSelectedAgents = () => invoke<string[]>("get_selected_agents");

export const setSelectedAgents = (ids: string[]) => invoke("set_selected_agents", { ids });

export const getAllSkills = () => invoke<string[]>("get_all_skills");

export const getBuiltinSkillSlugs = () => invoke<string[]>("get_builtin_skill_slugs");

export const getUniversalSkillSlugs = () => invoke<string[]>("get_universal_skill_slugs");

export const getSkillContent = (slug: string) => invoke<string>("get_skill_content", { slug });

export const createSkill = (slug: string, content: string) => invoke("create_skill", { slug, content });

export const saveSkillContent = (slug: string, content: string) => invoke("save_skill_content", { slug, content });

/** Takes it from the user's agents too. */
export const deleteSkill = (slug: string) => invoke("delete_skill", { slug });

export const setSkillScope = (slug: string, isUniversal: boolean) => invoke("set_skill_scope", { slug, isUniversal });

export const getEffectiveSkillFilePaths = (agentId: string) =>
  invoke<string[]>("get_effective_skill_file_paths", { agentId });

export const readGlobalMemory = () => invoke<string | null>("read_global_memory");

/** Runs the program, and notes are not saved meanwhile: ask sparingly. */
export const checkClaudeStatus = () => invoke<ClaudeCliStatus>("check_claude_status");

/** Opens a terminal that installs the program if need be and signs in. Resolves before it is done. */
export const runClaudeSetup = () => invoke("run_claude_setup");
