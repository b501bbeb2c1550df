import type { ComponentType } from "preact";
import { lazy, type IconName } from "../ui";
import type { BackEnd } from "../vault/backEnds";
import type { VaultKind } from "../vault/vault";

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
  async () => {
    const [vault, editor] = await Promise.all([import("../vault/store"), import("../editor/store")]);
    // The open note is saved before a vault is left, and closed with it.
    vault.holdVault({ save: editor.saveOpenFile, close: editor.closeFile });
    vault.followSettings();
  },
  async () => (await import("../meetings/service")).start(),
  async () => (await import("../meetings/autoJoin")).start(),
];

/** What opens each kind of vault, in the order in which the chooser offers them. */
export const backEnds: Partial<Record<VaultKind, BackEnd>> = {
  local: {
    load: async (path) => (await import("../vault/local")).createLocalVault(path),
    choices: [
      {
        label: "Open a folder",
        detail: "An empty one, or one that already holds your notes",
        icon: "folder",
        run: async () => (await import("../vault/openFolder")).openFolder(),
      },
    ],
  },
  dropbox: {
    load: async (workspace) => (await import("../dropbox/vault")).createDropboxVault(workspace),
    choices: [
      {
        label: "Open a Dropbox folder",
        detail: "Notes are uploaded as you write them",
        icon: "cloud",
        run: async () => (await import("../dropbox/open")).openDropboxFolder(),
      },
    ],
  },
  google_drive: {
    load: async (workspace) => (await import("../drive/vault")).createDriveVault(workspace),
    choices: [
      {
        label: "Use Google Drive",
        detail: "Your own drive, or one that you share with a team",
        icon: "cloud",
        run: async () => (await import("../drive/DriveDialog")).chooseDrive(),
      },
    ],
  },
  git_drive: {
    load: async (path) => (await import("../git/vault")).createGitVault(path),
    choices: [
      {
        label: "Clone a git repository",
        detail: "Keep every version, and sync between computers",
        icon: "download",
        run: async () => (await import("../git/open")).cloneRepository(),
      },
      {
        label: "Open a git working copy",
        detail: "A repository that is already on this computer",
        icon: "branch",
        run: async () => (await import("../git/open")).openWorkingCopy(),
      },
    ],
  },
};
