import * as api from "../api";
import { joinPath } from "../lib/paths";
import type { Vault, VaultEntry } from "../vault/vault";

const folderName = "Meeting summaries";

/** Whoever sent the invitation chose the meeting's name. At four bytes each, 50 characters still fit a file name. */
function fileStem({ meetingName, dateLabel }: api.PendingRecap) {
  const safe = meetingName.replace(/[\p{Cc}"*/:<>?\\|\s]+/gu, " ").replace(/^[. ]+/, "");
  const name = [...safe].slice(0, 50).join("").trim() || "Meeting";
  const [, month, day, year] = /^(\d\d)\/(\d\d)\/(\d{4})/.exec(dateLabel) ?? [];
  return year ? `${year}-${month}-${day} ${name}` : name;
}

async function summariesFolder(vault: Vault) {
  const entries = await vault.list(vault.root);
  const found = entries.find(({ name, isFolder }) => isFolder && name.toLowerCase() === folderName.toLowerCase());
  return found ?? vault.createFolder(vault.root, folderName);
}

async function freeName(vault: Vault, folder: VaultEntry, stem: string) {
  const taken = new Set((await vault.list(folder)).map(({ name }) => name.toLowerCase()));
  let name = `${stem}.md`;
  for (let number = 2; taken.has(name.toLowerCase()); number++) name = `${stem} (${number}).md`;
  return name;
}

/** Saves a new note, never over an earlier one. */
export async function saveSummary(vault: Vault, meeting: api.PendingRecap, summary: string): Promise<VaultEntry> {
  const { meetingName, dateLabel, meetUrl } = meeting;
  const paragraphs = [`# ${meetingName}`, [dateLabel, meetUrl].filter(Boolean).join(" · "), summary.trim()];
  const text = `${paragraphs.filter(Boolean).join("\n\n")}\n`;
  const folder = await summariesFolder(vault);
  const name = await freeName(vault, folder, fileStem(meeting));
  // The other kinds have the note to commit or to upload as well.
  if (vault.kind !== "local") return vault.createFile(folder, name, text);
  const id = joinPath(folder.id, name);
  await api.writeMeetSummaryFile(id, text);
  return { id, name, isFolder: false };
}
