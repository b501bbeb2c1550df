import { invoke } from "./bridge";

declare module "./bridge" {
  interface Events {
    /** The whole link that the browser came back with. */
    "dropbox:oauth-callback-url": string;
  }
}

export interface DropboxToken {
  access_token: string;
  /** Seconds since the Unix epoch. */
  expiry: number;
}

export interface DropboxEntry {
  path_lower: string;
  name: string;
  is_folder: boolean;
}

/** Opens no browser and keeps nothing: the caller must check the `state` that comes back. */
export const startDropboxOauth = (codeChallenge: string) =>
  invoke<{ auth_url: string; redirect_uri: string; state: string }>("start_dropbox_oauth", { codeChallenge });

export const dropboxExchangeToken = (code: string, codeVerifier: string, redirectUri: string) =>
  invoke<DropboxToken & { refresh_token: string | null }>("dropbox_exchange_token", {
    code,
    codeVerifier,
    redirectUri,
  });

export const refreshDropboxToken = (refreshToken: string) =>
  invoke<DropboxToken>("refresh_dropbox_token", { refreshToken });

export const dropboxGetCurrentAccount = (accessToken: string) =>
  invoke<{ account_id: string; email: string; display_name: string }>("dropbox_get_current_account", { accessToken });

/** The top of a Dropbox is the empty path. */
export const dropboxListFolder = (folderPath: string, accessToken: string) =>
  invoke<DropboxEntry[]>("dropbox_list_folder", { folderPath, accessToken });

export const dropboxCreateFolder = (parentPath: string, name: string, accessToken: string) =>
  invoke<DropboxEntry>("dropbox_create_folder", { parentPath, name, accessToken });

export const dropboxDeletePath = (path: string, accessToken: string) =>
  invoke("dropbox_delete_path", { path, accessToken });

export const dropboxRename = (pathLower: string, newName: string, accessToken: string) =>
  invoke("dropbox_rename", { pathLower, newName, accessToken });

/** Resolves to the path of the local copy. */
export const dropboxDownloadFile = (dropboxPath: string, fileName: string, dropboxRoot: string, accessToken: string) =>
  invoke<string>("dropbox_download_file", { dropboxPath, fileName, dropboxRoot, accessToken });

// All four uploads overwrite whatever has their path.
const mimeType = "application/octet-stream";

export const dropboxUploadFile = (dropboxPath: string, content: string, accessToken: string) =>
  invoke("dropbox_upload_file", { dropboxPath, content, accessToken });

export const dropboxUploadBinaryFile = (dropboxPath: string, contentBase64: string, accessToken: string) =>
  invoke("dropbox_upload_binary_file", { dropboxPath, contentBase64, mimeType, accessToken });

export const dropboxCreateFile = (parentPath: string, name: string, content: string, accessToken: string) =>
  invoke<DropboxEntry>("dropbox_create_file", { parentPath, name, content, accessToken });

export const dropboxUploadBinaryToFolder = (
  parentPath: string,
  name: string,
  contentBase64: string,
  accessToken: string,
) =>
  invoke<DropboxEntry>("dropbox_upload_binary_to_folder", { parentPath, name, contentBase64, mimeType, accessToken });

export const setupDropboxScriptsForWorkspace = (workspace: string, accessToken: string) =>
  invoke("setup_dropbox_scripts_for_workspace", { workspace, accessToken });
