import * as api from "../api";
import { baseName, joinPath, parentPath, splitPath } from "../lib/paths";
import { nameTaken, searchLimit, type Vault, type VaultEntry } from "./vault";

const settleMs = 300;

export const toEntry = ({ path, name, is_dir }: api.FileTreeNode): VaultEntry => ({ id: path, name, isFolder: is_dir });

export const exists = (path: string) => api.getFileInfo(path).then(Boolean, () => false);

async function freePath(folder: string, name: string) {
  const path = joinPath(folder, name);
  if (await exists(path)) throw new Error(nameTaken(name));
  return path;
}

async function watchFolder(path: string, onChange: () => void) {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const stopListening = await api.listen("files:changed", (folder) => {
    if (folder !== path) return;
    clearTimeout(timer);
    timer = setTimeout(onChange, settleMs);
  });
  try {
    await api.stopWatching();
    await api.startWatching(path);
  } catch (error) {
    stopListening();
    throw error;
  }
  return () => {
    clearTimeout(timer);
    stopListening();
    void api.stopWatching();
  };
}

/** A folder of this machine. An entry's id is its path. */
export function createLocalVault(path: string): Vault {
  const root = { id: path, name: baseName(path), isFolder: true };
  return {
    kind: "local",
    name: root.name,
    workspace: path,
    root,

    list: async (folder) => (await api.readDirectory(folder.id)).map(toEntry),
    has: (folder, name) => exists(joinPath(folder.id, name)),
    search: async (query) => (await api.searchFiles(path, query, searchLimit)).map(toEntry),
    locate: (entry) => splitPath(entry.id.slice(path.length)).slice(0, -1),

    fetch: async (file) => file.id,
    save: (file, text) => api.writeFile(file.id, text),
    patch: (file, { from, to, insert }, stamp) => api.patchFile(file.id, stamp, from, to, insert),

    async createFile(folder, name, text) {
      const id = await freePath(folder.id, name);
      await api.createFile(id, text);
      return { id, name, isFolder: false };
    },

    async createFolder(folder, name) {
      const id = await freePath(folder.id, name);
      await api.createDirectory(id);
      return { id, name, isFolder: true };
    },

    async rename(entry, name) {
      const id = await freePath(parentPath(entry.id), name);
      await api.renameFile(entry.id, id);
      return { ...entry, id, name };
    },

    remove: (entry) => api.deleteFile(entry.id),

    async copyIn(folder, source) {
      const { is_dir, name } = await api.getFileInfo(source);
      await (is_dir
        ? api.copyFolderToVault(source, folder.id)
        : api.copyFileToVault(source, joinPath(folder.id, name)));
    },

    watch: (onChange) => watchFolder(path, onChange),
  };
}
