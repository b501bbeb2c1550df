import { AssistantStatusSection } from "../agents/setup";
import { Section, Select, Switch } from "../ui";
import { models, thinkingLevels } from "./assistant";
import { settings, updateSettings } from "./store";

export function AssistantSection() {
  const { selected_model, thinking_budget, auto_approve } = settings.value!;
  return (
    <>
      <Section title="Answers">
        <Select
          label="Model"
          hint="Opus is the most capable, Haiku the fastest."
          options={models}
          value={selected_model}
          onChange={(value) => updateSettings({ selected_model: value })}
        />
        <Select
          label="Thinking level"
          hint="More thinking helps with hard questions, and takes longer."
          options={thinkingLevels}
          value={thinking_budget}
          onChange={(value) => updateSettings({ thinking_budget: value })}
        />
      </Section>
      <Section title="Permissions">
        <Switch
          label="Auto-approve"
          hint="Let the assistant change files and run commands without asking."
          value={auto_approve}
          onChange={(value) => updateSettings({ auto_approve: value })}
        />
      </Section>
      <AssistantStatusSection />
    </>
  );
}
