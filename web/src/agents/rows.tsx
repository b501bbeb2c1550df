import type { AgentDefinition } from "../api";
import { attempt, confirm, ListRow, Menu, Switch, type MenuItem } from "../ui";
import { agentName } from "./definition";
import { agents, chooseAgent, deleteAgent, deleteSkill, equipAgent, isChosen, shareSkill, type Skill } from "./store";

function openItem(builtIn: boolean, run: () => unknown): MenuItem {
  return builtIn ? { label: "View", icon: "eye", run } : { label: "Edit", icon: "edit", run };
}

function deleteItem(name: string, builtIn: boolean, message: string, remove: () => Promise<unknown>): MenuItem {
  const run = async () =>
    (await confirm({ title: `Delete “${name}”?`, message, action: "Delete", danger: true })) && remove();
  return { label: "Delete", icon: "trash", danger: true, disabled: builtIn, run };
}

const details = (builtIn: boolean, text: string) => [builtIn && "Built in", text].filter(Boolean).join(" · ");

export function AgentRow({ agent, onOpen }: { agent: AgentDefinition; onOpen: () => void }) {
  const name = agentName(agent);
  return (
    <div class="row agents-row">
      <span class="agents-avatar" aria-hidden="true">
        {agent.avatar}
      </span>
      <ListRow title={name} detail={details(agent.is_default, agent.description || agent.role)} onClick={onOpen}>
        <Switch
          label={`Use ${name} in chat`}
          hideLabel
          value={isChosen(agent)}
          onChange={(chosen) => chooseAgent(agent, chosen)}
        />
        <Menu
          label={`Actions for ${name}`}
          items={[
            openItem(agent.is_default, onOpen),
            deleteItem(name, agent.is_default, "This cannot be undone.", () => deleteAgent(agent)),
          ]}
        />
      </ListRow>
    </div>
  );
}

export function SkillRow({ skill, onOpen }: { skill: Skill; onOpen: () => Promise<void> }) {
  const { slug, builtIn, shared } = skill;
  const holders = agents.value.filter((agent) => agent.equipped_skills.includes(slug));
  const candidates = agents.value.filter((agent) => !agent.is_default && !holders.includes(agent));
  const uses = [shared && "Shared", holders.length > 0 && `Equipped by ${holders.map(agentName).join(", ")}`];
  return (
    <ListRow
      icon="sparkle"
      title={slug}
      detail={details(builtIn, uses.filter(Boolean).join(" · ") || "Not used by any agent")}
      onClick={() => attempt(onOpen)}
    >
      <Switch label={`Share ${slug}`} hideLabel value={shared} onChange={(value) => shareSkill(slug, value)} />
      <Menu
        label={`Actions for ${slug}`}
        items={[
          openItem(builtIn, onOpen),
          ...candidates.map<MenuItem>((agent) => ({
            label: `Equip ${agentName(agent)}`,
            icon: "plus",
            run: () => equipAgent(agent, slug),
          })),
          deleteItem(slug, builtIn, "Your agents lose it too. This cannot be undone.", () => deleteSkill(slug)),
        ]}
      />
    </ListRow>
  );
}
