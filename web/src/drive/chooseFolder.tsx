import * as api from "../api";
import { openSettings } from "../app/navigation";
import { FolderDialog, type Trail } from "../cloud/FolderDialog";
import { activeAccount, withGoogleToken } from "../google/accounts";
import { showOverlay } from "../ui";
import { listDrives } from "./drives";

const ownRoot = "root";

async function list(trail: Trail) {
  const [drive, folder] = [trail.at(0), trail.at(-1)];
  if (!drive || !folder)
    return (await listDrives()).map(({ id, name }) => ({ id: id || ownRoot, name, isFolder: true }));
  const sharedDriveId = drive.id === ownRoot ? undefined : drive.id;
  const entries = await withGoogleToken((accessToken) =>
    api.driveListFiles({ folderId: folder.id, sharedDriveId, accessToken }),
  );
  return entries.map(({ id, name, is_folder }) => ({ id, name, isFolder: is_folder }));
}

/** `path` is for show, and begins with the drive's name if it is a shared one. Without an account, leads to the sign-in. */
export async function chooseDriveFolder(onChoose: (id: string, path: string) => Promise<unknown>) {
  if (!activeAccount.peek()) return openSettings("google");
  function choose(trail: Trail) {
    const names = trail.filter(({ id }) => id !== ownRoot).map(({ name }) => name);
    return onChoose(trail.at(-1)!.id, names.join("/"));
  }
  await showOverlay((close) => <FolderDialog service="Google Drive" list={list} onChoose={choose} close={close} />);
}
