import { signal } from "@preact/signals";

/** Ids from the registry. Set one to go there. */
export const currentView = signal("notes");
export const currentSettingsSection = signal("assistant");

export function openSettings(section: string) {
  currentSettingsSection.value = section;
  currentView.value = "settings";
}
