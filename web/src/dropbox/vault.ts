import * as api from "../api";
import { createCloudVault } from "../cloud/cloudVault";
import { baseName, joinPath, parentPath } from "../lib/paths";
import type { Vault, VaultEntry } from "../vault/vault";
import { withDropboxToken } from "./account";
import instructions from "./instructions.md?raw";

const prefix = "dropbox:";

export const workspaceOf = (root: string) => prefix + encodeURIComponent(root);

const toEntry = ({ path_lower, name, is_folder }: api.DropboxEntry): VaultEntry => ({
  id: path_lower,
  name,
  isFolder: is_folder,
});

export const listFolder = async (path: string) =>
  (await withDropboxToken((token) => api.dropboxListFolder(path, token))).map(toEntry);

/** An entry's id is its Dropbox path. Uploads go there, so that no marker file on disk can redirect one. */
export function createDropboxVault(workspace: string): Vault {
  const root = decodeURIComponent(workspace.slice(prefix.length));
  const name = baseName(root) || "Dropbox";
  return createCloudVault({
    kind: "dropbox",
    name,
    workspace,
    root: { id: root, name, isFolder: true },

    list: (folder) => listFolder(folder.id),
    download: (file) => withDropboxToken((token) => api.dropboxDownloadFile(file.id, file.name, root, token)),
    upload: (file, _localPath, text) => withDropboxToken((token) => api.dropboxUploadFile(file.id, text, token)),
    replace: (file, base64) => withDropboxToken((token) => api.dropboxUploadBinaryFile(file.id, base64, token)),
    remove: (entry) => withDropboxToken((token) => api.dropboxDeletePath(entry.id, token)),

    createFile: (folder, name, text) =>
      withDropboxToken((token) => api.dropboxCreateFile(folder.id, name, text, token)).then(toEntry),
    createFolder: (folder, name) =>
      withDropboxToken((token) => api.dropboxCreateFolder(folder.id, name, token)).then(toEntry),
    uploadNew: (folder, name, base64) =>
      withDropboxToken((token) => api.dropboxUploadBinaryToFolder(folder.id, name, base64, token)).then(toEntry),

    async rename(entry, name) {
      await withDropboxToken((token) => api.dropboxRename(entry.id, name, token));
      return { ...entry, id: joinPath(parentPath(entry.id), name).toLowerCase(), name };
    },

    async prepareChat() {
      await withDropboxToken((token) => api.setupDropboxScriptsForWorkspace(workspace, token));
      return `The vault is the Dropbox folder ${JSON.stringify(root || "/")}.\n\n${instructions}`;
    },
  });
}
