// @vitest-environment jsdom
import { signal } from "@preact/signals";
import { expect, test, vi } from "vitest";
import type { AppSettings } from "../api";
import * as settingsStore from "../settings/store";
import { setBackEnds } from "./backEnds";
import { followSettings, holdVault, requireSaved, selectVault, vault, vaultError } from "./store";
import type { Vault } from "./vault";

vi.mock("../settings/store", () => ({ settings: signal<AppSettings>(), updateSettings: vi.fn() }));
vi.mock("../ui", () => ({ showError: vi.fn() }));

const settings = settingsStore.settings as ReturnType<typeof signal<AppSettings | undefined>>;

test("a vault is left only once whatever holds its files has saved them", async () => {
  let saved = false;
  const undo = holdVault({ save: async () => saved, close() {} });
  holdVault({ save: async () => true, close() {} });

  await expect(selectVault({ vault_path: "/other" })).rejects.toThrow("changes that are not saved");
  expect(settingsStore.updateSettings).not.toHaveBeenCalled();
  saved = true;
  await selectVault({ vault_path: "/other" });
  expect(settingsStore.updateSettings).toHaveBeenCalledWith({ vault_path: "/other" });

  saved = false;
  undo();
  await expect(requireSaved()).resolves.toBeUndefined();
});

test("the settings' vault opens through the back end that the app handed over, and holders let go of the last", async () => {
  const closed = vi.fn();
  holdVault({ save: async () => true, close: closed });
  const notes = { workspace: "/notes", watch: async () => () => {} } as unknown as Vault;
  setBackEnds({ local: { load: async (path) => ({ ...notes, workspace: path }), choices: [] } });

  settings.value = { vault_path: "/notes" } as AppSettings;
  followSettings();
  await vi.waitFor(() => expect(vault.value?.workspace).toBe("/notes"));
  expect(closed).toHaveBeenCalledOnce();

  settings.value = { vault_type: "dropbox", vault_path: "dropbox:%2F" } as AppSettings;
  await vi.waitFor(() => expect(vaultError.value).toBe("Kvaro cannot open a vault of the type “dropbox”."));
  expect(vault.value).toBeUndefined();
  expect(closed).toHaveBeenCalledTimes(2);
});
