import { settings, updateSettings } from "../settings/store";
import { Section, Switch } from "../ui";

export const DriveSettings = () => (
  <Section title="Google Drive">
    <Switch
      label="Upload outside edits automatically"
      hint="When another program changes the local copy of a file that you have opened. If this is off, the change waits for you under the file tree."
      value={settings.value?.force_gdrive_sync ?? true}
      onChange={(force_gdrive_sync) => updateSettings({ force_gdrive_sync })}
    />
  </Section>
);
