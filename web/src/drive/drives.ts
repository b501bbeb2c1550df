import { computed, effect } from "@preact/signals";
import * as api from "../api";
import { closeFile } from "../editor/store";
import { activeAccount, withGoogleToken } from "../google/accounts";
import { settings } from "../settings/store";
import { attempt } from "../ui";
import { selectVault } from "../vault/store";

export const workspacePrefix = "gdrive://";

/** The settings know the account's own drive by an empty id. */
export const ownDrive: api.SharedDrive = { id: "", name: "My Drive" };

export const listDrives = async () => [ownDrive, ...(await withGoogleToken(api.driveListDrives))];

export function selectDrive(accountId: string, { id, name }: api.SharedDrive) {
  const folderId = id || "root";
  return selectVault({
    vault_type: "google_drive",
    vault_path: workspacePrefix + folderId,
    gdrive_vault_path: workspacePrefix + folderId,
    google_drive_folder_id: folderId,
    active_drive_id: id || undefined,
    active_drive_name: id ? name : undefined,
    google_account_drive_preferences: { ...settings.peek()?.google_account_drive_preferences, [accountId]: id },
  });
}

async function returnToDriveOf(accountId: string) {
  closeFile();
  const lastId = settings.peek()?.google_account_drive_preferences?.[accountId];
  const preferred = (await listDrives()).find(({ id }) => id === lastId);
  await selectDrive(accountId, preferred ?? ownDrive);
}

/** Has the vault change to another account's drive along with the account. Returns what ends this. */
export function followAccount() {
  const accountId = computed(() => activeAccount.value?.id);
  let shown = accountId.peek();
  return effect(() => {
    const id = accountId.value;
    if (id === undefined || id === shown) return;
    shown = id;
    void attempt(() => returnToDriveOf(id));
  });
}
