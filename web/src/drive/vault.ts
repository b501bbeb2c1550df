import * as api from "../api";
import { createCloudVault } from "../cloud/cloudVault";
import { withGoogleToken } from "../google/accounts";
import { settings } from "../settings/store";
import type { Vault } from "../vault/vault";
import { followAccount, ownDrive, workspacePrefix } from "./drives";
import instructions from "./instructions.md?raw";
import { mimeTypeOf } from "./mimeTypes";
import { nameOnDrive, renamed, type DriveFile } from "./names";

/** After reporting a file the watcher says nothing of it for two seconds, whatever is written meanwhile. */
const silenceMs = 2100;

const toEntry = ({ id, name, is_folder, mime_type, added_extension }: api.DriveEntry): DriveFile => ({
  id,
  name,
  isFolder: is_folder,
  mimeType: mime_type,
  addedExtension: added_extension && `.${added_extension}`,
});

/** Such a document has no content of its own: what we download is an export. */
const isNative = ({ isFolder, mimeType = "" }: DriveFile) =>
  !isFolder && mimeType.startsWith("application/vnd.google-apps.");

/** Drive allows slashes in a name. */
const nameOnDisk = ({ name }: DriveFile) => name.replace(/[/\\]/g, "_");

const call = <Args, Reply>(command: (args: Args) => Promise<Reply>, args: Omit<Args, "accessToken">) =>
  withGoogleToken((accessToken) => command({ ...args, accessToken } as Args));

async function watchMirror(rootFolderId: string, onWritten: (fileId: string) => void) {
  await api.startDriveWatcher(rootFolderId);
  const stopListening = await api.listen("gdrive:file-changed", ({ fileId }) => {
    setTimeout(() => onWritten(fileId), silenceMs);
  });
  return () => {
    stopListening();
    void api.stopDriveWatcher();
  };
}

export function createDriveVault(workspace: string): Vault {
  if (!workspace.startsWith(workspacePrefix)) throw new Error(`${workspace} is not a place on Google Drive.`);
  const rootFolderId = workspace.slice(workspacePrefix.length);
  const sharedDriveId = settings.peek()?.active_drive_id || undefined;
  const name = sharedDriveId ? (settings.peek()?.active_drive_name ?? "Shared drive") : ownDrive.name;

  const vault = createCloudVault({
    kind: "google_drive",
    name,
    workspace,
    root: { id: rootFolderId, name, isFolder: true },
    isReadOnly: isNative,

    list: async (folder) => (await call(api.driveListFiles, { folderId: folder.id, sharedDriveId })).map(toEntry),
    download: (file) => call(api.driveDownloadFile, { fileId: file.id, fileName: nameOnDisk(file), rootFolderId }),
    upload: (file, _localPath, content) => call(api.driveUploadFile, { fileId: file.id, content }),

    createFile: (folder, name, content) =>
      call(api.driveCreateFile, { folderId: folder.id, name, content }).then(toEntry),
    createFolder: (folder, name) => call(api.driveCreateFolder, { parentId: folder.id, name }).then(toEntry),
    async rename(entry, name) {
      await call(api.driveRenameFile, { fileId: entry.id, newName: nameOnDrive(entry, name) });
      return renamed(entry, name);
    },
    remove: (entry) => call(api.driveDeleteFile, { fileId: entry.id }),
    uploadNew: (folder, name, contentBase64) =>
      call(api.driveUploadBinaryFile, { folderId: folder.id, name, contentBase64, mimeType: mimeTypeOf(name) }),
    replace: ({ id, name, mimeType = mimeTypeOf(name) }: DriveFile, contentBase64) =>
      call(api.drivePatchBinaryFile, { fileId: id, contentBase64, mimeType }),

    async prepareChat() {
      await call(api.setupDriveScripts, { rootFolderId, driveId: sharedDriveId ?? null });
      return instructions;
    },

    watch: (onWritten) => watchMirror(rootFolderId, onWritten),
    uploadsOutsideEdits: () => settings.peek()?.force_gdrive_sync ?? true,
  });

  return {
    ...vault,
    async watch(onChange) {
      const stops = [await vault.watch(onChange), followAccount()];
      return () => stops.forEach((stop) => stop());
    },
  };
}
