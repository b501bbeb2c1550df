import type { ComponentType } from "preact";
import { currentSettingsSection } from "../app/navigation";
import { moveFocus } from "../lib/keys";
import { ListRow, Page, type IconName } from "../ui";
import "./settings.css";
import { settings } from "./store";

export interface SettingsSection {
  id: string;
  label: string;
  icon: IconName;
  Component: ComponentType;
}

/** The view, with these sections in its list. The app names them, since most belong to other features. */
export const settingsView = (sections: SettingsSection[]) => () => <SettingsView sections={sections} />;

function SettingsView({ sections }: { sections: SettingsSection[] }) {
  const current = sections.find(({ id }) => id === currentSettingsSection.value)!;
  return (
    <>
      <nav class="settings-sections" aria-label="Settings sections" onKeyDown={(event) => moveFocus(event, "vertical")}>
        <h2>Settings</h2>
        {sections.map(({ id, label, icon }) => (
          <ListRow
            key={id}
            title={label}
            icon={icon}
            selected={id === current.id}
            onClick={() => (currentSettingsSection.value = id)}
          />
        ))}
      </nav>
      <Page key={current.id} title={current.label}>
        {settings.value && <current.Component />}
      </Page>
    </>
  );
}
