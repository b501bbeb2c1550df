import { signal, type Signal } from "@preact/signals";
import { beforeEach, expect, test, vi } from "vitest";
import * as api from "../api";
import { textOf } from "../lib/change";
import type { Vault, VaultEntry } from "../vault/vault";

vi.mock("../api");
vi.mock("../ui", () => ({ lazy: () => () => null }));
vi.mock("../vault/store", () => ({ vault: signal(), revision: signal(0) }));
// Only the clock is fake, so that the wait for keys still on their way is a real one.
vi.useFakeTimers({ toFake: ["Date"] });
vi.stubEnv("TZ", "Asia/Kathmandu");

const entry = (name: string): VaultEntry => ({ id: name, name, isFolder: false });

let files: Map<string, string>;
let unwritable: boolean;
/** Runs during the next write that succeeds, after its text was taken. */
let meanwhile: (() => void) | undefined;

function write(name: string, text: string) {
  files.set(name, text);
  const typing = meanwhile;
  meanwhile = undefined;
  typing?.();
}

const fakeVault: Partial<Vault> = {
  workspace: "/notes",
  root: { id: "", name: "notes", isFolder: true },
  fetch: async ({ id }) => id,
  async save({ id }, text) {
    if (unwritable && id === "plan.md") throw "Failed to write file: Permission denied (os error 13)";
    write(id, text);
  },
  async createFile(_folder, name, text = "") {
    if (files.has(name)) throw `“${name}” already exists in this folder.`;
    write(name, text);
    return entry(name);
  },
};

beforeEach(() => {
  vi.resetModules();
  files = new Map([["plan.md", "old"]]);
  unwritable = false;
  vi.mocked(api).readFile.mockImplementation(async (path) => files.get(path) ?? Promise.reject("(os error 2)"));
  // 08:40:01 UTC is 14:25:01 in Kathmandu.
  vi.setSystemTime(new Date("2025-03-30T08:40:01Z"));
});

/** Edits plan.md to "mine", lets `trouble` happen, and quits with " and more" typed during the first write. */
async function typeAndQuit(trouble: () => void) {
  const { vault } = await import("../vault/store");
  (vault as Signal<Vault | undefined>).value = fakeVault as Vault;
  const { loadContent, openFile, shownFile } = await import("./store");
  openFile(entry("plan.md"));
  const content = await loadContent(shownFile.peek()!);
  if (content.kind !== "note") throw new Error("plan.md did not open as a note");
  const { note } = content;
  note.edit("mine");
  trouble();
  meanwhile = () => note.edit(`${textOf(note.content.peek())} and more`);
  const { prepareToQuit } = await import("../lib/quit");
  await prepareToQuit();
}

const copy = "plan (unsaved 2025-03-30 142501).md";

test.each([
  ["goes into its file though typing goes on", () => {}, { "plan.md": "mine and more" }],
  [
    "goes into a copy when the file changed elsewhere",
    () => files.set("plan.md", "theirs"),
    { "plan.md": "theirs", [copy]: "mine and more" },
  ],
  [
    "goes into a copy when the file cannot be written",
    () => (unwritable = true),
    { "plan.md": "old", [copy]: "mine and more" },
  ],
])("at Quit every keystroke %s", async (_, trouble, expected) => {
  await typeAndQuit(trouble);
  expect(Object.fromEntries(files)).toEqual(expected);
});
