import { beforeEach, expect, test, vi } from "vitest";
import { prepareToQuit } from "../lib/quit";
import { reloadSettings, settings, settingsError, settingsSaved, updateSettings } from "./store";

let file: object;
let failing: string | undefined;
let fileAtQuit: object | undefined;

vi.stubGlobal("__KVARO__", {
  core: {
    async invoke(command: string, args: { settings: object }) {
      if (command === failing) throw `${command} failed`;
      if (command === "load_settings") return structuredClone(file);
      if (command === "save_settings") file = JSON.parse(JSON.stringify(args.settings));
      else fileAtQuit = file;
    },
  },
});

beforeEach(async () => {
  file = { auto_approve: false, vault_path: "/notes" };
  failing = undefined;
  await reloadSettings();
});

test("overlapping changes keep each other and what the back end wrote, and end before Kvaro quits", async () => {
  file = { ...file, mcp_servers: ["written meanwhile"] };
  void updateSettings({ auto_approve: true });
  void updateSettings(({ vault_path }) => ({ vault_path: undefined, local_vault_path: vault_path }));
  await prepareToQuit();

  expect(fileAtQuit).toEqual({ auto_approve: true, local_vault_path: "/notes", mcp_servers: ["written meanwhile"] });
  expect(settings.value).toEqual(fileAtQuit);
});

test.each([
  ["load_settings", "load_settings failed"],
  ["save_settings", undefined],
])("when %s fails nothing changes, and the next change works", async (command, shownError) => {
  failing = command;
  await expect(updateSettings({ auto_approve: true })).rejects.toBe(`${command} failed`);
  expect(file).toEqual({ auto_approve: false, vault_path: "/notes" });
  expect(settings.value).toEqual(file);
  expect(settingsError.value).toBe(shownError);

  failing = undefined;
  await updateSettings({ vault_path: "/other" });
  expect(file).toEqual({ auto_approve: false, vault_path: "/other" });
  expect(settingsError.value).toBeUndefined();
});

test("what reads the file can wait for the changes on their way", async () => {
  void updateSettings({ auto_approve: true });
  void updateSettings({ vault_path: "/other" });
  await settingsSaved();
  expect(file).toEqual({ auto_approve: true, vault_path: "/other" });
});
