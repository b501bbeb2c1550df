import { currentSettingsSection } from "../app/navigation";
import { settingsSections } from "../app/registry";
import { moveFocus } from "../lib/keys";
import { ListRow, Page } from "../ui";
import "./settings.css";
import { settings } from "./store";

export function SettingsView() {
  const current = settingsSections.find(({ id }) => id === currentSettingsSection.value)!;
  return (
    <>
      <nav class="settings-sections" aria-label="Settings sections" onKeyDown={(event) => moveFocus(event, "vertical")}>
        <h2>Settings</h2>
        {settingsSections.map(({ id, label, icon }) => (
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
