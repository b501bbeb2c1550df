import { computed, signal } from "@preact/signals";
import * as api from "../api";
import { textOf, type Edited } from "../lib/change";
import { beforeQuit } from "../lib/quit";
import { revision, vault } from "../vault/store";
import type { Vault, VaultEntry } from "../vault/vault";
import { createNote, isNotText, type Note } from "./note";

export interface VaultFile {
  vault: Vault;
  entry: VaultEntry;
}

export interface NoteFile extends VaultFile {
  kind: "note";
  note: Note;
  localPath: string;
  readAtRevision: number;
}

/** A link to what is not there yet. */
export interface MissingLink {
  /** From the vault's root. */
  path: string;
  create(): Promise<void>;
}

/** Opens what a link in a note leads to. Rejects with what the user is to be told. */
export type FollowLink = (note: VaultEntry, href: string) => Promise<MissingLink | undefined>;

export type Content = NoteFile | { kind: "image"; localPath: string } | { kind: "other" };

const chosen = signal<VaultFile>();
/** The open note, and those left with edits that are not saved yet. */
const notes = signal<NoteFile[]>([]);

const isSame = (one: VaultFile, other?: VaultFile) =>
  one.vault.workspace === other?.vault.workspace && one.entry.id === other.entry.id;

export const shownFile = computed(() =>
  chosen.value?.vault.workspace === vault.value?.workspace ? chosen.value : undefined,
);
export const openedFile = computed(() => shownFile.value?.entry);

/** Notes that are out of sight and could not be saved. */
export const strandedNotes = computed(() =>
  notes.value.filter((file) => file.note.unsaved.value && file.note.problem.value && !isSame(file, shownFile.value)),
);

/** How the shown file was reached, if by a link. */
export const arrival = signal<{ anchor: string }>();

/** A file reached by a link is shown as it is read, at the heading that the link names. */
export function openFile(entry: VaultEntry, link?: { anchor: string }) {
  const file = { vault: vault.peek()!, entry };
  arrival.value = link && { ...link };
  if (!isSame(file, chosen.peek()) || entry.name !== chosen.peek()?.entry.name) show(file);
}

export const closeFile = () => show(undefined);

function show(file: VaultFile | undefined) {
  chosen.value = file;
  notes.value = notes.peek().filter(({ note }) => note.unsaved.peek());
  void saveOpenFile();
}

/** Saves all that waits to be saved. Resolves to false if the open file is left with unsaved edits. */
export async function saveOpenFile(): Promise<boolean> {
  const open = shownFile.peek();
  const outcomes = notes.peek().map(async (file) => (await file.note.save()) || !isSame(file, open));
  return (await Promise.all(outcomes)).every(Boolean);
}

export async function loadContent(file: VaultFile): Promise<Content> {
  const findKept = () => notes.peek().find((other) => isSame(file, other));
  const content = findKept() ?? (await readContent(file));
  // Of loads that overlap the first counts, and none that the user has moved on from.
  if (content.kind === "note" && file === chosen.peek() && !findKept()) notes.value = [...notes.peek(), content];
  return findKept() ?? content;
}

async function readContent(file: VaultFile): Promise<Content> {
  const { vault, entry } = file;
  const readAtRevision = revision.peek();
  const localPath = await vault.fetch(entry);
  if (/\.(png|jpe?g|gif|webp|avif|bmp|ico|svg)$/i.test(entry.name)) return { kind: "image", localPath };

  // Where the vault keeps more than the file, as a cloud's does, the file alone cannot tell what it holds.
  const stamping = vault.kind === "local" || vault.kind === "git_drive";
  const stamp = async () => (stamping ? api.fileStamp(localPath).catch(() => undefined) : undefined);
  const before = await stamp();
  const text = await api.readFile(localPath).catch((error) => (isNotText(error) ? undefined : Promise.reject(error)));
  if (text === undefined || text.includes("\0")) return { kind: "other" };
  const after = before && (await stamp());

  const note = createNote(
    text,
    {
      read: async () => api.readFile(await vault.fetch(entry)),
      write: (edited) => vault.save(entry, edited),
      stamp: stamping ? () => api.fileStamp(localPath) : undefined,
      patch: stamping && vault.patch ? (change, stamp) => vault.patch!(entry, change, stamp) : undefined,
    },
    before === after ? after : undefined,
  );
  return { ...file, kind: "note", note, localPath, readAtRevision };
}

/** The copies made while quitting, each with what it holds. */
const rescues = new Map<Note, { copy: VaultEntry; content: Edited }>();

/** "plan (unsaved 2025-03-30 142501).md", by the user's clock. */
function rescueName(name: string, moment: Date) {
  const two = (part: number) => String(part).padStart(2, "0");
  const date = [moment.getFullYear(), two(moment.getMonth() + 1), two(moment.getDate())].join("-");
  const time = [moment.getHours(), moment.getMinutes(), moment.getSeconds()].map(two).join("");
  return name.replace(/(\.[^.]*)?$/, ` (unsaved ${date} ${time})$1`);
}

/** On quitting nobody can be asked, so edits that cannot go into their file go into a new one. */
async function saveOrCopy({ vault, entry, note }: NoteFile) {
  if (await note.save()) return;
  const content = note.content.peek();
  // Typing can go on while Kvaro quits, and the one copy keeps up with it.
  if (rescues.get(note)?.content === content) return;
  const text = textOf(content);
  let copy = rescues.get(note)?.copy;
  if (copy) await vault.save(copy, text);
  else copy = await vault.createFile(vault.root, rescueName(entry.name, new Date()), text);
  rescues.set(note, { copy, content });
}

beforeQuit(() => Promise.allSettled(notes.peek().map(saveOrCopy)));
