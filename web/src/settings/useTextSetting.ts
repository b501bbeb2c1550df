import { useMemo, useState } from "preact/hooks";
import type { AppSettings } from "../api";
import { createAutosave } from "../lib/autosave";
import { attempt } from "../ui";
import { settings, updateSettings } from "./store";

type OptionalText = {
  [Key in keyof AppSettings]-?: string | undefined extends AppSettings[Key] ? Key : never;
}[keyof AppSettings];

/**
 * Props for a text field that saves its setting by itself, trimmed. A blank text removes the key.
 * `fallback` stands in while the key is absent; an edit removes it, or it would come back when the field is cleared.
 */
export function useTextSetting(key: OptionalText, fallback = key) {
  const autosave = useMemo(
    () =>
      createAutosave((text) =>
        attempt(() => updateSettings({ [fallback]: undefined, [key]: text.trim() || undefined })),
      ),
    [key],
  );
  // Kept until the field is left, or saving would take away a blank that was just typed.
  const [typed, setTyped] = useState<string>();
  const stored = settings.value?.[key] ?? settings.value?.[fallback] ?? "";

  return {
    value: autosave.draft.value ?? (typed?.trim() === stored ? typed : stored),
    onChange(text: string) {
      setTyped(text);
      autosave.edit(text);
    },
    onBlur() {
      setTyped(undefined);
      void autosave.flush();
    },
  };
}
