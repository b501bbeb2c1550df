import type { IconName } from "../ui";
import type { Vault, VaultKind } from "./vault";

/** A way to come by a vault, as the chooser offers it. */
export interface VaultChoice {
  label: string;
  detail: string;
  icon: IconName;
  /** Asks whatever it needs to know, and ends in `selectVault` unless the user cancels. */
  run(): Promise<unknown>;
}

interface BackEnd {
  load(workspace: string): Promise<Vault>;
  choices: VaultChoice[];
}

export const backEnds: Partial<Record<VaultKind, BackEnd>> = {
  local: {
    load: async (path) => (await import("./local")).createLocalVault(path),
    choices: [
      {
        label: "Open a folder",
        detail: "An empty one, or one that already holds your notes",
        icon: "folder",
        run: async () => (await import("./openFolder")).openFolder(),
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
