/** Where copies of transcripts go, as the setting `meeting_transcript_export_path` spells it. */
export interface Destination {
  kind: "local" | "gdrive" | "dropbox";
  /** For show. */
  path: string;
}

const marker = "|folder:";

/** The first marker is the one that counts, so a folder's name must not be able to bring its own. */
export const cloudDestination = (kind: "gdrive" | "dropbox", path: string, folder: string) =>
  `${kind}:${path.replaceAll(marker, " folder:")}${marker}${folder}`;

export function parseDestination(setting = ""): Destination | undefined {
  const text = setting
    .trim()
    .replace(/^@\s*/, "")
    .replace(/^"(.*)"$/s, "$1")
    .trim();
  if (!text) return undefined;
  const kind = (["gdrive", "dropbox"] as const).find((prefix) => text.toLowerCase().startsWith(`${prefix}:`));
  if (!kind) return { kind: "local", path: text };
  return { kind, path: text.slice(kind.length + 1).split(marker)[0] || "/" };
}
