import { invoke } from "./bridge";

declare module "./bridge" {
  interface Events {
    /** Carries the watched folder. */
    "files:changed": string;
  }
}

export interface FileTreeNode {
  name: string;
  path: string;
  is_dir: boolean;
}

export const readDirectory = (path: string) => invoke<FileTreeNode[]>("read_directory", { path });

/** Leaves out only `.git`, where `readDirectory` leaves out every hidden name. */
export const gitReadDirectory = (dirPath: string) => invoke<FileTreeNode[]>("git_read_directory", { dirPath });

export const searchFiles = (workspace: string, query: string, limit: number) =>
  invoke<FileTreeNode[]>("search_files", { workspace, query, limit });

export const getFileInfo = (path: string) => invoke<FileTreeNode>("get_file_info", { path });

export const readFile = (path: string) => invoke<string>("read_file", { path });

/** Changes with each write to the file: a file that keeps it holds what it held. */
export const fileStamp = (path: string) => invoke<string>("file_stamp", { path });

export const readFileBase64 = (path: string) => invoke<string>("read_file_base64", { path });

/** Resolves to the stamp of what it wrote. */
export const writeFile = (path: string, content: string) => invoke<string>("write_file", { path, content });

/** Replaces the UTF-16 units `from` to `to` with `text` while the file keeps `stamp`. Resolves to the stamp of what it wrote. */
export const patchFile = (path: string, stamp: string, from: number, to: number, text: string) =>
  invoke<string>("patch_file", { path, stamp, from, to, text });

export const writeFileBase64 = (path: string, contentBase64: string) =>
  invoke("write_file_base64", { path, contentBase64 });

export const createFile = (path: string, content?: string) => invoke("create_file", { path, content });

export const createDirectory = (path: string) => invoke("create_directory", { path });

/** Replaces a file at `newPath`. */
export const renameFile = (oldPath: string, newPath: string) => invoke("rename_file", { oldPath, newPath });

/** Deletes a folder too, with all that it holds. */
export const deleteFile = (path: string) => invoke("delete_file", { path });

export const copyFileToVault = (src: string, dest: string) => invoke("copy_file_to_vault", { src, dest });

export const copyFolderToVault = (src: string, destParent: string) =>
  invoke("copy_folder_to_vault", { src, destParent });

export const startWatching = (path: string) => invoke("start_watching", { path });

export const stopWatching = () => invoke("stop_watching");
