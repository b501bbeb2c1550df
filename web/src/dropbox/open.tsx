import { useState } from "preact/hooks";
import { currentView, openSettings } from "../app/navigation";
import { useAsync } from "../lib/hooks";
import { joinPath } from "../lib/paths";
import { Dialog, IconButton, ListRow, Loaded, showOverlay } from "../ui";
import { selectVault } from "../vault/store";
import { isLinked } from "./account";
import "./dropbox.css";
import { listFolder, workspaceOf } from "./vault";

function FolderDialog({ close }: { close: () => void }) {
  const [trail, setTrail] = useState<string[]>([]);
  // Made of names, since the paths that Dropbox lists are all in lower case.
  const path = trail.reduce(joinPath, "");
  const folders = useAsync(async () => (await listFolder(path)).filter(({ isFolder }) => isFolder), [path]);

  async function run() {
    await selectVault({ vault_type: "dropbox", vault_path: workspaceOf(path), dropbox_root_path: path });
    currentView.value = "notes";
    close();
  }

  const label = path ? "Use this folder" : "Use all of Dropbox";
  return (
    <Dialog title="Choose a Dropbox folder" onClose={close} submit={{ label, run, disabled: !folders.value }}>
      <div class="row">
        <IconButton icon="chevron-left" label="Back" disabled={!path} onClick={() => setTrail(trail.slice(0, -1))} />
        <b class="grow truncate">{["Dropbox", ...trail].join(" / ")}</b>
      </div>
      <div class="dropbox-folders">
        <Loaded state={folders}>
          {(found) =>
            found.length === 0 ? (
              <p class="muted">No folders in here.</p>
            ) : (
              found.map(({ id, name }) => (
                <ListRow key={id} icon="folder" title={name} onClick={() => setTrail([...trail, name])} />
              ))
            )
          }
        </Loaded>
      </div>
    </Dialog>
  );
}

export async function openDropboxFolder() {
  if (isLinked.peek()) return showOverlay((close) => <FolderDialog close={close} />);
  openSettings("dropbox");
}
