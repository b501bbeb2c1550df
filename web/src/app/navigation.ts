import { signal } from "@preact/signals";

/** Ids from the registry. Set one to go there. */
export const currentView = signal("notes");
export const currentSettingsSection = signal("assistant");

/** The views with work going on, which the rail shows. */
export const busyViews = signal<Record<string, boolean>>({});

export function openSettings(section: string) {
  currentSettingsSection.value = section;
  currentView.value = "settings";
}
