import type { VNode } from "preact";
import { useState } from "preact/hooks";
import * as api from "../api";
import { currentView } from "../app/navigation";
import { useAsync } from "../lib/hooks";
import { Button, Loaded, Page, Section } from "../ui";
import { agentDraft, AgentEditor } from "./AgentEditor";
import "./agents.css";
import { AgentRow, SkillRow } from "./rows";
import { skillDraft, SkillEditor } from "./SkillEditor";
import { agents, reloadLibrary, skills, type Skill } from "./store";

export function AgentsView() {
  const close = (): void => setEditor(undefined);
  const [editor, setEditor] = useState<VNode | undefined>(
    () =>
      agentDraft.resume((agent) => <AgentEditor agent={agent} onClose={close} />) ??
      skillDraft.resume((subject) => <SkillEditor {...subject} onClose={close} />),
  );
  const shown = currentView.value === "agents";
  const loading = useAsync(async () => shown && reloadLibrary(), [shown]);
  if (editor) return editor;

  const openAgent = (agent?: api.AgentDefinition) => setEditor(<AgentEditor agent={agent} onClose={close} />);
  async function openSkill(skill?: Skill) {
    const content = skill && (await api.getSkillContent(skill.slug));
    setEditor(<SkillEditor skill={skill} content={content} onClose={close} />);
  }

  return (
    <Page title="Agents" description="An agent gives the assistant a role. A skill teaches it a job.">
      <Loaded state={loading}>
        {() => (
          <>
            <Section
              title="Your agents"
              description="Switch on those that you want in the chat."
              actions={
                <Button icon="plus" onClick={() => openAgent()}>
                  New agent
                </Button>
              }
            >
              {agents.value.length === 0 && <p class="muted">No agents yet.</p>}
              {agents.value.map((agent) => (
                <AgentRow key={agent.filepath} agent={agent} onOpen={() => openAgent(agent)} />
              ))}
            </Section>
            <Section
              title="Skills"
              description="Switch a skill on to share it among your agents, or equip them one by one."
              actions={
                <Button icon="plus" onClick={() => openSkill()}>
                  New skill
                </Button>
              }
            >
              {skills.value.length === 0 && <p class="muted">No skills yet.</p>}
              {skills.value.map((skill) => (
                <SkillRow key={skill.slug} skill={skill} onOpen={() => openSkill(skill)} />
              ))}
            </Section>
          </>
        )}
      </Loaded>
    </Page>
  );
}
