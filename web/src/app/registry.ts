import type { ComponentType } from "preact";
import { lazy, type IconName } from "../ui";

export interface Screen {
  id: string;
  label: string;
  icon: IconName;
  Component: ComponentType;
}

/** The rail, from top to bottom. The last stands apart at the foot. */
export const views: Screen[] = [
  {
    id: "notes",
    label: "Notes",
    icon: "note",
    Component: lazy(async () => (await import("../notes/NotesView")).NotesView),
  },
  {
    id: "calendar",
    label: "Calendar",
    icon: "calendar",
    Component: lazy(async () => (await import("../calendar/CalendarView")).CalendarView),
  },
  {
    id: "meetings",
    label: "Meetings",
    icon: "video",
    Component: lazy(async () => (await import("../meetings/MeetingsView")).MeetingsView),
  },
  {
    id: "schedules",
    label: "Schedules",
    icon: "clock",
    Component: lazy(async () => (await import("../schedules/SchedulesView")).SchedulesView),
  },
  {
    id: "agents",
    label: "Agents",
    icon: "agent",
    Component: lazy(async () => (await import("../agents/AgentsView")).AgentsView),
  },
  {
    id: "settings",
    label: "Settings",
    icon: "settings",
    Component: lazy(async () => (await import("../settings/SettingsView")).settingsView(settingsSections)),
  },
];

/** Each is drawn inside a `Page` that bears its label, and only once the settings are loaded. */
export const settingsSections: Screen[] = [
  {
    id: "assistant",
    label: "Assistant",
    icon: "sparkle",
    Component: lazy(async () => (await import("../settings/AssistantSection")).AssistantSection),
  },
  {
    id: "meetings",
    label: "Meetings",
    icon: "microphone",
    Component: lazy(async () => (await import("../meetings/MeetingsSection")).MeetingsSection),
  },
  {
    id: "google",
    label: "Google",
    icon: "person",
    Component: lazy(async () => (await import("../google/GoogleSection")).GoogleSection),
  },
  {
    id: "dropbox",
    label: "Dropbox",
    icon: "cloud",
    Component: lazy(async () => (await import("../dropbox/DropboxSection")).DropboxSection),
  },
  {
    id: "about",
    label: "About",
    icon: "info",
    Component: lazy(async () => (await import("../settings/AboutSection")).AboutSection),
  },
];

/**
 * What runs whichever view is shown. Each is started once, after the first paint and the first attempt to load
 * the settings. A feature imports its own on demand: `async () => (await import("../x/service")).start()`.
 */
export const services: (() => unknown)[] = [
  async () => (await import("../vault/store")).followSettings(),
  async () => (await import("../meetings/service")).start(),
  async () => (await import("../meetings/autoJoin")).start(),
];
