import { currentView, openSettings } from "../app/navigation";
import { FolderDialog, type Trail } from "../cloud/FolderDialog";
import { joinPath } from "../lib/paths";
import { showOverlay } from "../ui";
import { selectVault } from "../vault/store";
import { isLinked } from "./account";
import { listFolder, workspaceOf } from "./vault";

/** Made of names, since the paths that Dropbox lists are all in lower case. */
const pathOf = (trail: Trail) => trail.map(({ name }) => name).reduce(joinPath, "");

/** The top is the empty path. Without an account, leads to where one is linked. */
export async function chooseDropboxFolder(topLabel: string, onChoose: (path: string) => Promise<unknown>) {
  if (!isLinked.peek()) return openSettings("dropbox");
  await showOverlay((close) => (
    <FolderDialog
      service="Dropbox"
      list={(trail) => listFolder(pathOf(trail))}
      topLabel={topLabel}
      onChoose={(trail) => onChoose(pathOf(trail))}
      close={close}
    />
  ));
}

export const openDropboxFolder = () =>
  chooseDropboxFolder("Use all of Dropbox", async (path) => {
    await selectVault({ vault_type: "dropbox", vault_path: workspaceOf(path), dropbox_root_path: path });
    currentView.value = "notes";
  });
