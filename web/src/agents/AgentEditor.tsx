import type { AgentDefinition } from "../api";
import { Checkbox, editorDraft, EditorPage, Section, TextField } from "../ui";
import { agentName, type AgentFields } from "./definition";
import { Instructions } from "./Instructions";
import { createAgent, saveAgent, skills } from "./store";

const blank: AgentFields = {
  name: "",
  role: "",
  avatar: "🤖",
  description: "",
  equipped_skills: [],
  include_universal_skills: true,
  instructions: "",
};

export const agentDraft = editorDraft<AgentDefinition | undefined, AgentFields>("agent");

/** Without an agent, it makes a new one. */
export function AgentEditor({ agent, onClose }: { agent?: AgentDefinition; onClose: () => void }) {
  const original = agent ?? blank;
  const { fields, edit, changed } = agentDraft.useFields(agent, original);
  const readOnly = agent?.is_default;

  const bind = (key: "name" | "role" | "avatar" | "description" | "instructions") => ({
    value: fields[key],
    onChange: (value: string) => edit({ [key]: value }),
    readOnly,
  });

  function equip(slug: string, equipped: boolean) {
    const others = fields.equipped_skills.filter((other) => other !== slug);
    edit({ equipped_skills: equipped ? [...others, slug].sort() : others });
  }

  function skillHint(slug: string) {
    const skill = skills.value.find((other) => other.slug === slug);
    if (!skill) return "This skill no longer exists.";
    return skill.shared && fields.include_universal_skills ? "Already included as a shared skill." : undefined;
  }

  const slugs = new Set([...skills.value.map((skill) => skill.slug), ...original.equipped_skills]);
  const save = { run: () => (agent ? saveAgent(agent, fields) : createAgent(fields)), disabled: !fields.name.trim() };
  return (
    <EditorPage
      title={agent ? agentName(agent) : "New agent"}
      description={readOnly ? "This agent is built in and cannot be changed." : "Say who it is and how it should work."}
      changed={changed}
      save={readOnly ? undefined : save}
      onClose={onClose}
    >
      <div class="agents-identity">
        <TextField label="Avatar" {...bind("avatar")} />
        <TextField label="Name" {...bind("name")} />
        <TextField label="Role" {...bind("role")} />
        <TextField label="Description" {...bind("description")} />
      </div>
      <Instructions placeholder="What should this agent do, and in what manner?" {...bind("instructions")} />
      <Section title="Skills">
        <Checkbox
          label="Include the shared skills"
          value={fields.include_universal_skills}
          disabled={readOnly}
          onChange={(value) => edit({ include_universal_skills: value })}
        />
        {slugs.size > 0 && (
          <div class="agents-equipment">
            {[...slugs].map((slug) => (
              <Checkbox
                key={slug}
                label={slug}
                hint={skillHint(slug)}
                value={fields.equipped_skills.includes(slug)}
                disabled={readOnly}
                onChange={(value) => equip(slug, value)}
              />
            ))}
          </div>
        )}
      </Section>
    </EditorPage>
  );
}
