import type { ComponentType } from "preact";
import type { AppSettings } from "../api";
import type { Change } from "../lib/change";
import type { MenuItem } from "../ui";

export type VaultKind = NonNullable<AppSettings["vault_type"]>;

export interface VaultEntry {
  /** Only the vault knows what it means: it need not be a path. */
  id: string;
  name: string;
  isFolder: boolean;
}

export const searchLimit = 30;

/** Where the notes are kept. Every failure rejects with a text for the user. */
export interface Vault {
  kind: VaultKind;
  name: string;
  /** The settings' `vault_path`. */
  workspace: string;
  root: VaultEntry;

  /** Folders first, then by name. */
  list(folder: VaultEntry): Promise<VaultEntry[]>;
  /** Whether a name is taken. Needed only where `list` leaves some out. */
  has?(folder: VaultEntry, name: string): Promise<boolean>;
  /** By name, and at most `searchLimit` entries. */
  search?(query: string): Promise<VaultEntry[]>;
  /** The names of the folders from the root down to an entry, where they can be told without asking. */
  locate?(entry: VaultEntry): string[];

  /** Makes the file current on this machine, and gives its local path. */
  fetch(file: VaultEntry): Promise<string>;
  /** Rejects unless the text is safely stored. Resolves to the local file's `fileStamp` where that is all it wrote. */
  save(file: VaultEntry, text: string): Promise<string | void>;
  /** Where a file's `fileStamp` tells what it holds: makes one change while the file keeps `stamp`, as `save` would. */
  patch?(file: VaultEntry, change: Change, stamp: string): Promise<string>;
  isReadOnly?(file: VaultEntry): boolean;
  /** For a file that is saved on this machine only. A component that asks is drawn again when this changes. */
  uploadState?(file: VaultEntry): "uploading" | "held" | undefined;

  /** These three refuse a name that is taken. */
  createFile(folder: VaultEntry, name: string, text?: string): Promise<VaultEntry>;
  createFolder(folder: VaultEntry, name: string): Promise<VaultEntry>;
  rename(entry: VaultEntry, name: string): Promise<VaultEntry>;
  remove(entry: VaultEntry): Promise<void>;
  /** Copies a file or folder of this machine, over whatever has its name. */
  copyIn(folder: VaultEntry, localPath: string): Promise<void>;

  /** Resolves to the function that ends the watch. */
  watch(onChange: () => void): Promise<() => void>;

  /** Called before each turn of the chat. Resolves to what the assistant must know to reach the notes. */
  prepareChat?(): Promise<string>;

  /** Drawn under the tree. */
  Footer?: ComponentType;
  /** Further items for an entry's menu. */
  actionsFor?(entry: VaultEntry): MenuItem[];
}

export const nameTaken = (name: string) => `“${name}” already exists in this folder.`;
