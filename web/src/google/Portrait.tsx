import { useState } from "preact/hooks";
import "./google.css";

/** The first letters of the first and the last word, of a name or of an address before its @. */
export const initials = (name: string) => {
  const words = name
    .replace(/@.*/s, "")
    .split(/[\s._-]+/)
    .filter(Boolean);
  const first = (word = "") => [...word][0] ?? "";
  return (first(words[0]) + (words.length > 1 ? first(words.at(-1)) : "")).toUpperCase();
};

/** Only a picture from an https address is shown, and its initials stand in when it cannot be loaded. */
export function Portrait({ name, picture }: { name: string; picture?: string }) {
  const [failed, setFailed] = useState<string>();
  if (picture?.startsWith("https://") && failed !== picture) {
    return (
      <img
        class="google-portrait"
        src={picture}
        alt=""
        referrerpolicy="no-referrer"
        onError={() => setFailed(picture)}
      />
    );
  }
  return (
    <span class="google-portrait" aria-hidden="true">
      {initials(name)}
    </span>
  );
}
