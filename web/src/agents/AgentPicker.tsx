import { useEffect } from "preact/hooks";
import { currentView } from "../app/navigation";
import { attempt, Button, showMenu } from "../ui";
import "./agents.css";
import { agentName } from "./definition";
import { agents, chooseAgent, chosenAgents, isChosen, reloadLibrary } from "./store";

function openMenu(event: MouseEvent) {
  showMenu(event, [
    ...agents.value.map((agent) => ({
      label: agentName(agent),
      icon: "agent" as const,
      checked: isChosen(agent),
      run: () => chooseAgent(agent, !isChosen(agent)),
    })),
    ...(agents.value.length > 0 ? ["separator" as const] : []),
    { label: "Manage agents…", icon: "settings", run: () => (currentView.value = "agents") },
  ]);
}

export function AgentPicker() {
  useEffect(() => void attempt(reloadLibrary), []);
  const names = chosenAgents.value.map(agentName);
  return (
    <span class="agents-picker">
      <Button variant="quiet" icon="agent" title="Choose agents" aria-haspopup="menu" onClick={openMenu}>
        {names.length > 1 ? `${names.length} agents` : (names[0] ?? "No agent")}
      </Button>
    </span>
  );
}
