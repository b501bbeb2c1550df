import type { ComponentChildren } from "preact";
import { useState } from "preact/hooks";
import { errorText } from "../lib/errors";
import { Button, confirm, lazy, Notice, Page } from "../ui";

const CodeEditor = lazy(async () => (await import("../editor/CodeEditor")).CodeEditor);

interface EditorPageProps {
  title: string;
  description: string;
  changed: boolean;
  /** Absent for what can only be read. */
  save?: { run: () => Promise<unknown>; disabled: boolean };
  onClose: () => void;
  children: ComponentChildren;
}

/** A page rather than a dialog: Escape does not close it, and it stays while the user looks at a note. */
export function EditorPage({ title, description, changed, save, onClose, children }: EditorPageProps) {
  const [{ saving, error }, setState] = useState<{ saving?: boolean; error?: string }>({});

  async function saveAndClose() {
    setState({ saving: true });
    await save?.run().then(onClose, (failure) => setState({ error: errorText(failure) }));
  }

  async function leave() {
    if (!changed || (await confirm({ title: "Discard your changes?", action: "Discard", danger: true }))) onClose();
  }

  return (
    <div class="agents-editor" inert={saving}>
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

interface InstructionsProps {
  value: string;
  onChange: (text: string) => void;
  placeholder: string;
  readOnly?: boolean;
}

export const Instructions = (props: InstructionsProps) => (
  <section class="section">
    <h2>Instructions</h2>
    <CodeEditor label="Instructions" language="markdown" variant="field" {...props} />
  </section>
);
