/** It begins with a letter, so that "Release 1.2" has none. */
const extension = /\.[a-z][a-z\d]*$/i;

export const extensionOf = (name: string) => extension.exec(name)?.[0] ?? "";

export const withExtension = (name: string, fallback: string) => (extensionOf(name) ? name : name + fallback);

/** What is wrong with a name that the user typed, if anything. */
export function faultOf(name: string): string | undefined {
  if (name.includes("/")) return "A name cannot hold a slash.";
  if (name.startsWith(".")) return "A name that begins with a dot would be hidden.";
}
