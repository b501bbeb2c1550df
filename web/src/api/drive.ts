import { invoke } from "./bridge";

declare module "./bridge" {
  interface Events {
    /** `fileId` is only the name of the folder that holds the file. */
    "gdrive:file-changed": { fileId: string; filePath: string };
  }
}

export interface SharedDrive {
  id: string;
  name: string;
}

export interface DriveEntry {
  id: string;
  name: string;
  mime_type: string;
  is_folder: boolean;
  /** Without its dot. */
  added_extension?: string;
}

type Args<Names extends string> = Record<Names | "accessToken", string>;

export const driveListDrives = (accessToken: string) =>
  invoke<SharedDrive[]>("google_drive_list_drives", { accessToken });

export const driveListFiles = (args: Args<"folderId"> & { sharedDriveId?: string }) =>
  invoke<DriveEntry[]>("google_drive_list_files", args);

/** Resolves to the path in the mirror. */
export const driveDownloadFile = (args: Args<"fileId" | "fileName" | "rootFolderId">) =>
  invoke<string>("google_drive_download_file", args);

export const driveCreateFile = (args: Args<"folderId" | "name" | "content">) =>
  invoke<DriveEntry>("google_drive_create_file", args);

export const driveUploadFile = (args: Args<"fileId" | "content">) => invoke("google_drive_upload_file", args);

export const driveUploadBinaryFile = (args: Args<"folderId" | "name" | "contentBase64" | "mimeType">) =>
  invoke<DriveEntry>("google_drive_upload_binary_file", args);

export const drivePatchBinaryFile = (args: Args<"fileId" | "contentBase64" | "mimeType">) =>
  invoke("google_drive_patch_binary_file", args);

export const driveCreateFolder = (args: Args<"parentId" | "name">) =>
  invoke<DriveEntry>("google_drive_create_folder", args);

export const driveRenameFile = (args: Args<"fileId" | "newName">) => invoke("google_drive_rename_file", args);

/** Moves it to the trash. */
export const driveDeleteFile = (args: Args<"fileId">) => invoke("google_drive_delete_file", args);

export const setupDriveScripts = (args: Args<"rootFolderId"> & { driveId: string | null }) =>
  invoke("setup_gdrive_scripts", args);

export const startDriveWatcher = (rootFolderId: string) => invoke("start_gdrive_watcher", { rootFolderId });

export const stopDriveWatcher = () => invoke("stop_gdrive_watcher");
