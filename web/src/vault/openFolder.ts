import * as api from "../api";
import { settings } from "../settings/store";
import { selectVault } from "./store";

export async function openFolder() {
  const path = await api.pickFolder("Choose a folder for your notes", settings.peek()?.local_vault_path);
  if (path !== null) await selectVault({ vault_type: "local", vault_path: path, local_vault_path: path });
}
