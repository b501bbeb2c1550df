import type { ComponentChildren } from "preact";
import { useRef, useState } from "preact/hooks";
import { errorText } from "../lib/errors";
import { useEscape } from "../lib/hooks";
import { Button } from "./Button";
import { confirm } from "./Dialog";
import { Page } from "./layout";
import { Notice } from "./status";

interface EditorPageProps {
  title: string;
  description: string;
  changed: boolean;
  /** Absent for what can only be read. */
  save?: { run: () => Promise<unknown>; disabled: boolean };
  onClose: () => void;
  children: ComponentChildren;
}

/** A page rather than a dialog: it stays while the user looks at a note. Escape leaves it as Cancel does. */
export function EditorPage({ title, description, changed, save, onClose, children }: EditorPageProps) {
  const [{ saving, error }, setState] = useState<{ saving?: boolean; error?: string }>({});
  const page = useRef<HTMLDivElement>(null);
  useEscape(
    () => (saving ? undefined : page.current),
    () => void leave(),
  );

  async function saveAndClose() {
    setState({ saving: true });
    await save?.run().then(onClose, (failure) => setState({ error: errorText(failure) }));
  }

  async function leave() {
    if (!changed || (await confirm({ title: "Discard your changes?", action: "Discard", danger: true }))) onClose();
  }

  return (
    <div ref={page} class="editor-page" inert={saving}>
      <Page title={title} description={description}>
        {children}
      </Page>
      <footer class="stack">
        {error && (
          <Notice tone="error" title="Not saved">
            {error}
          </Notice>
        )}
        <div class="row">
          <Button onClick={() => void leave()}>{save ? "Cancel" : "Back"}</Button>
          {save && (
            <Button variant="primary" disabled={save.disabled} onClick={saveAndClose}>
              Save
            </Button>
          )}
        </div>
      </footer>
    </div>
  );
}
