import { useLayoutEffect, useState } from "preact/hooks";
import { attempt } from "./toasts";

/** A place in the page's storage for what is typed but not yet saved or sent, so that it outlasts Quit and a crash. */
export function draftSlot<T>(name: string) {
  const key = `draft:${name}`;
  return {
    read: (): T | undefined => JSON.parse(localStorage.getItem(key) ?? "null") ?? undefined,
    write(draft: T | undefined) {
      if (draft === undefined) localStorage.removeItem(key);
      else void attempt(() => localStorage.setItem(key, JSON.stringify(draft)), "Your draft would be lost on quitting");
    },
  };
}

/** The fields of one kind of `EditorPage`, kept from the first change until the page closes. */
export function editorDraft<Subject, Fields extends object>(name: string) {
  const slot = draftSlot<{ subject: Subject; fields: Fields }>(name);

  function useFields(subject: Subject, original: Fields) {
    const [fields, setFields] = useState(() => slot.read()?.fields ?? original);
    const changed = JSON.stringify(fields) !== JSON.stringify(original);
    useLayoutEffect(() => slot.write(changed ? { subject, fields } : undefined), [fields]);
    useLayoutEffect(() => () => slot.write(undefined), []);
    const edit = (patch: Partial<Fields>) => setFields((current) => ({ ...current, ...patch }));
    return { fields, edit, changed };
  }

  /** Draws the editor again if Kvaro ended while it held changes. */
  function resume<Editor>(draw: (subject: Subject) => Editor) {
    const draft = slot.read();
    return draft && draw(draft.subject);
  }

  return { useFields, resume };
}
