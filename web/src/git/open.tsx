import { useState } from "preact/hooks";
import * as api from "../api";
import { joinPath, parentPath } from "../lib/paths";
import { settings } from "../settings/store";
import { Dialog, FolderField, showOverlay, TextField } from "../ui";
import { exists } from "../vault/local";
import { selectVault } from "../vault/store";

const select = (path: string) => selectVault({ vault_type: "git_drive", vault_path: path, git_vault_path: path });

function CloneDialog({ close }: { close: () => void }) {
  const previous = settings.peek()?.git_vault_path;
  const [url, setUrl] = useState("");
  const [folder, setFolder] = useState(previous ? parentPath(previous) : "");

  async function clone() {
    if (!folder.startsWith("/")) throw new Error("Give the folder's full path, or choose it with Browse.");
    await select(await api.gitClone(url.trim(), folder));
    close();
  }

  return (
    <Dialog
      title="Clone a git repository"
      onClose={close}
      submit={{ label: "Clone", run: clone, disabled: !url.trim() || !folder }}
    >
      <TextField
        label="Repository address"
        placeholder="git@example.com:me/notes.git"
        hint="Git signs in with your own SSH key or credential helper."
        value={url}
        onChange={setUrl}
      />
      <FolderField
        label="Parent folder"
        hint="The notes get a new folder inside it."
        value={folder}
        onChange={setFolder}
      />
    </Dialog>
  );
}

export const cloneRepository = () => showOverlay((close) => <CloneDialog close={close} />);

export async function openWorkingCopy() {
  const path = await api.pickFolder("Choose a git working copy", settings.peek()?.git_vault_path);
  if (path === null) return;
  if (!(await api.gitIsRepo(path))) throw new Error(`${path} is not a git working copy.`);
  // Git names files from the top, and a merge commits what lies outside the vault too.
  if (!(await exists(joinPath(path, ".git")))) {
    throw new Error(`${path} lies inside a git working copy. Choose that working copy's top folder.`);
  }
  await select(path);
}
