export type Side = "mine" | "theirs";

/** A line of equals signs alone does not count, since it also underlines a Markdown heading. */
export const hasMarkers = (text: string) => /^(<{7}|\|{7}|>{7})( |$)/m.test(text);

/** What each side wrote, for every conflict whose markers are whole. */
export function conflictingPassages(text: string): Record<Side, string>[] {
  const conflict = /^<{7} .*\n([^]*?)(?:^\|{7} [^]*?)?^={7}\n([^]*?)^>{7} /gm;
  return [...text.replaceAll("\r\n", "\n").matchAll(conflict)].map(([, mine = "", theirs = ""]) => ({ mine, theirs }));
}
