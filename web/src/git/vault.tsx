import * as api from "../api";
import { splitPath } from "../lib/paths";
import { createLocalVault, toEntry } from "../vault/local";
import type { Vault, VaultEntry } from "../vault/vault";
import { GitBar } from "./GitBar";
import { showHistory } from "./HistoryDialog";
import { Repository } from "./repository";
import "./git.css";

/** A local vault whose changes are committed and pushed. */
export function createGitVault(path: string): Vault {
  const local = createLocalVault(path);
  const repository = new Repository(path);
  repository.opened();
  const relative = (entry: VaultEntry) => splitPath(entry.id.slice(path.length)).join("/");

  function committed<Args extends unknown[], T>(change: (...args: Args) => Promise<T>) {
    return (...args: Args) => change(...args).finally(() => repository.changedByUser());
  }

  return {
    ...local,
    kind: "git_drive",
    list: async (folder) => (await api.gitReadDirectory(folder.id)).map(toEntry),
    save: committed(local.save),
    patch: committed(local.patch!),
    createFile: committed(local.createFile),
    rename: committed(local.rename),
    remove: committed(local.remove),
    copyIn: committed(local.copyIn),
    Footer: () => <GitBar repository={repository} />,
    actionsFor: (entry) =>
      entry.isFolder
        ? []
        : [{ label: "History", icon: "history", run: () => showHistory(repository, relative(entry)) }],
  };
}
