import type { Vault, VaultEntry } from "../vault/vault";

/** What a cloud service must do to be a vault. It need not check names or keep edits: `createCloudVault` does. */
export interface Remote extends Pick<Vault, "kind" | "name" | "workspace" | "root" | "isReadOnly"> {
  /** In any order. */
  list(folder: VaultEntry): Promise<VaultEntry[]>;
  /** Into the local mirror. Resolves to the path there. */
  download(file: VaultEntry): Promise<string>;
  /** `localPath` is what `download` gave for this file, perhaps before a restart. */
  upload(file: VaultEntry, localPath: string, text: string): Promise<unknown>;

  createFile(folder: VaultEntry, name: string, text: string): Promise<VaultEntry>;
  createFolder(folder: VaultEntry, name: string): Promise<VaultEntry>;
  rename(entry: VaultEntry, name: string): Promise<VaultEntry>;
  remove(entry: VaultEntry): Promise<unknown>;
  uploadNew(folder: VaultEntry, name: string, base64: string): Promise<unknown>;
  replace(file: VaultEntry, base64: string): Promise<unknown>;

  prepareChat(): Promise<string>;

  /** For a service that takes up what other programs write into the mirror. Resolves to what ends the watch. */
  watch?(onWritten: (fileId: string) => void): Promise<() => void>;
  /** Whether such edits are uploaded unasked. */
  uploadsOutsideEdits?(): boolean;
}
