import { signal } from "@preact/signals";
import { beforeEach, expect, test, vi } from "vitest";
import * as api from "../api";
import { createNote } from "../editor/note";
import { textOf } from "../lib/change";
import { beforeQuit } from "../lib/quit";
import { refreshVault } from "../vault/store";
import type { VaultEntry } from "../vault/vault";
import { createCloudVault } from "./cloudVault";

vi.mock("../api");
vi.mock("../lib/quit");
vi.mock("./HeldEdits", () => ({}));
vi.mock("../vault/store", () => {
  const revision = signal(0);
  return { revision, refreshVault: () => revision.value++ };
});
vi.useFakeTimers();

const entry = (name: string): VaultEntry => ({ id: name, name, isFolder: false });
const [plan, native] = [entry("plan.md"), entry("native")];
const root = { id: "", name: "Vault", isFolder: true };
const settle = () => vi.advanceTimersByTimeAsync(0);

let disk: Map<string, string>;
let cloud: Map<string, string>;
let stored: Map<string, string>;
let offline: boolean;

beforeEach(() => {
  vi.clearAllMocks();
  vi.clearAllTimers();
  [disk, stored, offline] = [new Map(), new Map(), false];
  cloud = new Map([plan, native].map(({ id }) => [id, "old"]));
  const read = async (path: string) => disk.get(path) ?? Promise.reject("(os error 2)");
  const files = vi.mocked(api);
  files.readFile.mockImplementation(read);
  files.readFileBase64.mockImplementation((path) => read(path).then(btoa));
  files.writeFile.mockImplementation(async (path, text) => (disk.set(path, text), "stamp"));
  files.getFileInfo.mockImplementation((path) => read(path).then(() => ({ name: path, path, is_dir: false })));
  vi.stubGlobal("localStorage", {
    get length() {
      return stored.size;
    },
    key: (index: number) => [...stored.keys()][index],
    getItem: (key: string) => stored.get(key),
    removeItem: (key: string) => stored.delete(key),
    setItem(key: string, value: string) {
      if (value.length > 500) throw new Error("The quota has been exceeded.");
      stored.set(key, value);
    },
  });
});

async function start({ automatic = true } = {}) {
  const online = <Args extends unknown[], T>(act: (...args: Args) => T) =>
    vi.fn(async (...args: Args) => (offline ? Promise.reject("Offline") : act(...args)));
  const put = (name: string, text = "") => (cloud.set(name, text), entry(name));
  let report!: (id: string) => void;
  const remote = {
    list: online(() => [...cloud.keys()].map(entry)),
    download: online(({ id }: VaultEntry) => (disk.set(id, cloud.get(id)!), id)),
    upload: online(({ id }: VaultEntry, _path: string, text: string) => put(id, text)),
    replace: online(({ id }: VaultEntry, base64: string) => put(id, atob(base64))),
    createFile: online((_folder: VaultEntry, name: string) => put(name)),
    createFolder: online((_folder: VaultEntry, name: string) => put(name)),
    rename: online((_entry: VaultEntry, name: string) => put(name)),
    remove: online(({ id }: VaultEntry) => cloud.delete(id)),
    uploadNew: vi.fn(),
  };
  const vault = createCloudVault({
    ...remote,
    kind: "google_drive",
    name: root.name,
    workspace: "cloud:",
    root,
    isReadOnly: ({ id }) => id === native.id,
    prepareChat: async () => "",
    watch: async (onWritten) => ((report = onWritten), () => {}),
    uploadsOutsideEdits: () => automatic,
  });
  await vault.watch(() => {});

  const read = async (file = plan) => api.readFile(await vault.fetch(file));
  const note = createNote(await read(), { read, write: (text) => vault.save(plan, text) });
  async function type(text: string) {
    note.edit(text);
    await note.save();
    await settle();
  }
  return { vault, remote, note, read, type, report: (id: string) => (report(id), settle()) };
}

test("typing downloads again only after a while, and then finds a change made elsewhere", async () => {
  const { remote, note, type } = await start();
  for (const text of ["a", "ab", "abc"]) await type(text);
  expect([remote.download.mock.calls.length, cloud.get(plan.id), stored.size]).toEqual([1, "abc", 0]);

  cloud.set(plan.id, "theirs");
  await vi.advanceTimersByTimeAsync(20_000);
  await type("mine");
  expect([note.problem.value, cloud.get(plan.id)]).toEqual([{ kind: "changed" }, "theirs"]);
});

test.each([
  ["a restart", "mine", () => {}],
  ["the loss of the mirror", "mine", () => disk.clear()],
  ["a full storage", "long".repeat(200), () => {}],
])("an edit made offline outlasts %s and is not downloaded over", async (_, text, meanwhile) => {
  const before = await start();
  offline = true;
  refreshVault();
  await before.type(text);
  offline = false;
  meanwhile();

  const { vault, remote, read, type } = await start();
  refreshVault();
  expect([await read(), vault.uploadState!(plan)]).toEqual([text, "held"]);
  expect(remote.download).not.toHaveBeenCalled();
  for (const refused of [() => vault.rename(plan, "b.md"), () => vault.remove(root), vault.prepareChat!])
    await expect(refused()).rejects.toThrow("not uploaded");

  await type(`${text}!`);
  expect([cloud.get(plan.id), vault.uploadState!(plan), stored.size]).toEqual([`${text}!`, undefined, 0]);
});

test("a slow upload that succeeds does not stand for a later edit that fails", async () => {
  const { vault, remote, read, type } = await start();
  let finish!: (entry: VaultEntry) => void;
  remote.upload.mockReturnValueOnce(new Promise((resolve) => (finish = resolve)));
  await type("first");
  await type("second");
  offline = true;
  finish(plan);
  await settle();
  expect([await read(), vault.uploadState!(plan)]).toEqual(["second", "held"]);
});

test("quitting keeps an edit that waits behind a download", async () => {
  const { remote, note } = await start();
  remote.download.mockReturnValue(new Promise(() => {}));
  refreshVault();
  note.edit("last words");
  void note.save();
  for (const [flush] of vi.mocked(beforeQuit).mock.calls) flush();
  await settle();
  expect(textOf((await start()).note.content.value)).toBe("last words");
});

test("downloads, our own saves, unknown files and exports are not uploaded as outside edits", async () => {
  const { vault, remote, read, type, report } = await start();
  await report(plan.id);
  await type("mine");
  await read(native);
  for (const id of [native.id, "stranger"]) disk.set(id, "scribble");
  for (const id of [plan.id, native.id, "stranger"]) await report(id);
  await expect(vault.save(native, "scribble")).rejects.toThrow("read-only");
  expect(remote.replace).not.toHaveBeenCalled();
});

test.each([
  { automatic: true, reported: true, uploaded: "outside" },
  { automatic: true, reported: false, uploaded: "outside" },
  { automatic: false, reported: true, uploaded: "old" },
])("an outside edit is never downloaded over: %o", async ({ automatic, reported, uploaded }) => {
  const { read, report } = await start({ automatic });
  disk.set(plan.id, "outside");
  refreshVault();
  await (reported ? report(plan.id) : read().then(settle));
  expect([cloud.get(plan.id), await read()]).toEqual([uploaded, "outside"]);
});

test("a name is taken in any case, except for the entry that bears it", async () => {
  const { vault } = await start();
  expect(await vault.has!(root, "PLAN.md")).toBe(true);
  await expect(vault.createFile(root, "Plan.md")).rejects.toThrow("File already exists");
  await expect(vault.createFolder(root, "Plan.md")).rejects.toThrow("already exists");
  await expect(vault.rename(native, "Plan.md")).rejects.toThrow("already exists");
  await expect(vault.rename(plan, "Plan.md")).resolves.toEqual(entry("Plan.md"));
});

test("a file copied in replaces its namesake and that one's copy, but no native document", async () => {
  const { vault, read } = await start();
  disk.set("PLAN.md", "dropped").set("Native", "dropped");
  await vault.copyIn(root, "PLAN.md");
  await expect(vault.copyIn(root, "Native")).rejects.toThrow("already exists");
  expect([await read(), await read(native)]).toEqual(["dropped", "old"]);
});
