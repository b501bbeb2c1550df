import { openFile, type MissingLink } from "../editor/store";
import { refreshVault } from "../vault/store";
import type { VaultEntry } from "../vault/vault";
import type { TreeModel } from "./model";
import { faultOf } from "./names";

export interface Destination {
  /** The names from the vault's root down. */
  trail: string[];
  /** Without its "#", as written. */
  anchor: string;
}

function decoded(text: string) {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

/**
 * Where a link in a note leads, given the trail of that note. A path is taken from the note's folder, or from the
 * vault's root if it begins with a slash, and as the address that it is: percent-encoded, with "/" or "\" between
 * names. Rejects what would leave the vault, and addresses of any other kind.
 */
export function resolveLink(href: string, noteTrail: string[]): Destination {
  const [address = "", anchor = ""] = href.split(/#(.*)/s);
  if (/^[a-z][a-z\d+.-]*:|^[/\\]{2}/i.test(address))
    throw new Error(`Kvaro follows links to web pages and to notes in this vault, and “${href}” is neither.`);
  const path = decoded(address.replace(/\?.*/s, ""));
  if (!path) return { trail: noteTrail, anchor };

  const trail = /^[/\\]/.test(path) ? [] : noteTrail.slice(0, -1);
  for (const name of path.split(/[/\\]/)) {
    if (name === "." || name === "") continue;
    if (name !== "..") trail.push(name);
    else if (trail.length > 0) trail.pop();
    else throw new Error(`“${href}” leads outside the vault, so Kvaro does not open it.`);
  }
  return { trail, anchor };
}

/** What holds a note, or undefined where that cannot be told without asking. */
function folderOf(tree: TreeModel, note: VaultEntry) {
  const parent = tree.parentOf(note);
  return parent ? tree.trailOf(parent) : tree.vault.locate?.(note);
}

async function createNote(tree: TreeModel, trail: string[]) {
  const path = trail.join("/");
  const fault = trail.map(faultOf).find(Boolean);
  if (fault) throw new Error(`Kvaro cannot create “${path}”. ${fault}`);

  const { vault } = tree;
  let folder = vault.root;
  for (const name of trail.slice(0, -1)) {
    const found = (await vault.list(folder)).find((entry) => entry.name === name);
    if (found && !found.isFolder) throw new Error(`Kvaro cannot create “${path}”, since “${name}” is a file.`);
    folder = found ?? (await vault.createFolder(folder, name));
  }
  const note = await vault.createFile(folder, trail.at(-1)!);
  refreshVault();
  openFile(note);
  await tree.reveal(trail);
}

/** Opens what a link in a note leads to, and shows it in the tree. Resolves to a link whose target is missing. */
export async function followLink(tree: TreeModel, note: VaultEntry, href: string): Promise<MissingLink | undefined> {
  const folder = folderOf(tree, note);
  if (!folder)
    throw new Error(`Kvaro cannot tell which folder holds ${note.name}. Open it from the tree, and try again.`);
  const { trail, anchor } = resolveLink(href, [...folder, note.name]);

  tree.query.value = "";
  const found = await tree.reveal(trail);
  if (!found) return { path: trail.join("/"), create: () => createNote(tree, trail) };
  if (!found.isFolder) return void openFile(found, { anchor });
  const row = tree.rows.peek().find(({ entry }) => entry.id === found.id);
  if (row?.expanded === false) await tree.toggle(found);
}
