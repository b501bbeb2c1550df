import { closeFile, openedFile, openFile, saveOpenFile } from "../editor/store";
import { baseName } from "../lib/paths";
import { attempt, choose, confirm, showMenu, showToast, type MenuItem } from "../ui";
import { refreshVault, requireSaved } from "../vault/store";
import type { Vault, VaultEntry } from "../vault/vault";
import type { TreeModel } from "./model";
import { askName } from "./NameDialog";
import { extensionOf, withExtension } from "./names";

/** The trail from an entry down to the open file: empty for that file itself, undefined if it lies elsewhere. */
function trailToOpenFile(tree: TreeModel, entry: VaultEntry) {
  const file = openedFile.peek();
  if (!file) return;
  if (file.id === entry.id) return [];
  const [outer, inner] = [tree.trailOf(entry), tree.trailOf(file)];
  if (entry.isFolder && outer.every((name, index) => name === inner[index])) return inner.slice(outer.length);
}

async function showNew(tree: TreeModel, folder: VaultEntry, name: string) {
  tree.query.value = "";
  refreshVault();
  await attempt(() => tree.reveal([...tree.trailOf(folder), name]));
}

export async function activate(tree: TreeModel, entry: VaultEntry) {
  if (!entry.isFolder) return openFile(entry);
  if (tree.query.peek().trim()) {
    tree.query.value = "";
    await tree.reveal(tree.trailOf(entry));
    if (tree.rows.peek().some((row) => row.entry.id === entry.id && row.expanded)) return;
  }
  await tree.toggle(entry);
}

export async function newNote(tree: TreeModel, folder: VaultEntry) {
  let note: VaultEntry | undefined;
  await askName({
    title: "New note",
    action: "Create",
    hint: `In ${folder.name}`,
    use: async (name) => (note = await tree.vault.createFile(folder, withExtension(name, ".md"))),
  });
  if (!note) return;
  openFile(note);
  await showNew(tree, folder, note.name);
}

export const newFolder = (tree: TreeModel, folder: VaultEntry) =>
  askName({
    title: "New folder",
    action: "Create",
    hint: `In ${folder.name}`,
    use: async (name) => showNew(tree, folder, (await tree.vault.createFolder(folder, name)).name),
  });

async function renameTo(tree: TreeModel, entry: VaultEntry, name: string) {
  const above = tree.trailOf(entry).slice(0, -1);
  const below = trailToOpenFile(tree, entry);
  if (below) await requireSaved();
  const renamed = await tree.vault.rename(entry, name);
  await attempt(async () => {
    // Closed at once, since a save under the old name would bring that back.
    if (below) closeFile();
    // The vault may list it otherwise than typed.
    const found = await tree.reveal([...above, renamed.name, ...(below ?? [])]);
    const file = renamed.isFolder ? found : renamed;
    if (below && file) openFile(file);
  });
  refreshVault();
}

export const rename = (tree: TreeModel, entry: VaultEntry) =>
  askName({
    title: `Rename “${entry.name}”`,
    action: "Rename",
    initial: entry.name,
    async use(typed) {
      const name = entry.isFolder ? typed : withExtension(typed, extensionOf(entry.name));
      if (name !== entry.name) await renameTo(tree, entry, name);
    },
  });

export async function remove(tree: TreeModel, entry: VaultEntry) {
  const what = entry.isFolder ? "The folder and everything in it" : "The file";
  const question = { title: `Delete “${entry.name}”?`, message: `${what} will be deleted. Kvaro cannot undo this.` };
  if (!(await confirm({ ...question, action: "Delete", danger: true }))) return;

  const holdsOpenFile = trailToOpenFile(tree, entry) !== undefined;
  if (holdsOpenFile) await saveOpenFile();
  try {
    await tree.vault.remove(entry);
    if (holdsOpenFile) closeFile();
    tree.cursor.value = undefined;
  } finally {
    refreshVault();
  }
}

async function isTaken(vault: Vault, folder: VaultEntry, name: string) {
  return vault.has ? vault.has(folder, name) : (await vault.list(folder)).some((entry) => entry.name === name);
}

const askToReplace = (folder: VaultEntry, name: string) =>
  choose({
    title: `Replace “${name}”?`,
    message: `${folder.name} already holds something of this name. Folders are merged, and files of the same name replaced.`,
    choices: [
      { value: "skip", label: "Skip" },
      { value: "replace", label: "Replace", variant: "danger" },
    ],
  });

export async function copyIn(tree: TreeModel, folder: VaultEntry, paths: string[]) {
  const copied: string[] = [];
  for (const path of paths) {
    const name = baseName(path);
    if (await isTaken(tree.vault, folder, name)) {
      const answer = await askToReplace(folder, name);
      if (!answer) break;
      if (answer === "skip") continue;
    }
    if (await attempt(() => tree.vault.copyIn(folder, path), name)) copied.push(name);
  }
  const [first] = copied;
  if (first === undefined) return refreshVault();
  showToast(`Copied ${copied.length === 1 ? `“${first}”` : `${copied.length} items`} to ${folder.name}`);
  await showNew(tree, folder, first);
}

/** Without an entry, the menu is the root's. */
export function showEntryMenu(event: MouseEvent, tree: TreeModel, entry?: VaultEntry) {
  const folder = tree.folderAt(entry);
  const creating: MenuItem[] = [
    { label: "New note", icon: "file-plus", run: () => newNote(tree, folder) },
    { label: "New folder", icon: "folder-plus", run: () => newFolder(tree, folder) },
  ];
  if (!entry) return showMenu(event, creating);
  showMenu(event, [
    ...(entry.isFolder ? [...creating, "separator" as const] : []),
    ...(tree.vault.actionsFor?.(entry) ?? []),
    { label: "Rename…", icon: "edit", run: () => rename(tree, entry) },
    { label: "Delete…", icon: "trash", danger: true, run: () => remove(tree, entry) },
  ]);
}
