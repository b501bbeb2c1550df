import type { VaultEntry } from "../vault/vault";

export interface DriveFile extends VaultEntry {
  mimeType?: string;
  /** With its dot. The listing lends it to a document that Drive keeps without an extension. */
  addedExtension?: string;
}

/** What Drive is to call a file that the user has renamed: what was typed, less only what the listing lent. */
export function nameOnDrive({ addedExtension }: DriveFile, typed: string) {
  return addedExtension && typed.endsWith(addedExtension) ? typed.slice(0, -addedExtension.length) : typed;
}

/** The entry as the next listing will name it. */
export function renamed(file: DriveFile, typed: string): DriveFile {
  const name = nameOnDrive(file, typed);
  const { addedExtension } = file;
  if (addedExtension && !name.includes(".")) return { ...file, name: name + addedExtension };
  return { ...file, name, addedExtension: undefined };
}
