import { openSearchPanel } from "@codemirror/search";
import type { EditorView } from "@codemirror/view";
import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import * as api from "../api";
import { PaneHeader } from "../app/Workspace";
import { lengthOf, textOf } from "../lib/change";
import { errorText } from "../lib/errors";
import { Button, IconButton, Markdown, Notice, Tabs, type Tone } from "../ui";
import { markTask } from "../ui/markdown/tasks";
import { revision } from "../vault/store";
import { CodeEditor } from "./CodeEditor";
import { Notices } from "./Notices";
import { arrival, type FollowLink, type NoteFile } from "./store";

const modes = [
  { value: "write", label: "Write" },
  { value: "preview", label: "Preview" },
] as const;

/** Unlike the editor, the preview lays out all of its text at once. */
const longestPreview = 100_000;

interface PreviewProps {
  file: NoteFile;
  onLocalLink(href: string): unknown;
  heading?: { anchor: string };
}

function Preview({ file: { vault, entry, note, localPath }, onLocalLink, heading }: PreviewProps) {
  const text = textOf(note.content.value).replace(/^\uFEFF/, "");

  // As if typed, so that it is saved as typing is.
  function tickTask(line: number, done: boolean) {
    const ticked = markTask(textOf(note.content.peek()), line, done);
    if (ticked !== undefined) note.edit(ticked);
    return ticked !== undefined;
  }

  function resolveImage(source: string) {
    const noteAddress = `file://${localPath.split("/").map(encodeURIComponent).join("/")}`;
    const { protocol, host, pathname } = new URL(source, noteAddress);
    return protocol === "file:" && !host ? api.assetUrl(decodeURIComponent(pathname)) : undefined;
  }

  return (
    <div class="editor-preview" role="document" aria-label="Preview" tabIndex={0}>
      <div class="stack">
        {text.length > longestPreview && <Notice>This note is very long, so only its beginning is previewed.</Notice>}
        <Markdown
          text={text.slice(0, longestPreview)}
          resolveImage={resolveImage}
          onLocalLink={onLocalLink}
          onTickTask={vault.isReadOnly?.(entry) ? undefined : tickTask}
          heading={heading}
        />
      </div>
    </div>
  );
}

function SaveStatus({ file: { vault, entry, note } }: { file: NoteFile }) {
  const upload = vault.uploadState?.(entry);
  if (note.problem.value) return <span class="editor-status editor-troubled">Not saved</span>;
  if (upload === "held") return <span class="editor-status editor-troubled">Not uploaded</span>;
  return <span class="editor-status">{note.unsaved.value || upload ? "Saving…" : "Saved"}</span>;
}

/** What came of following a link, while it matters. */
interface LinkOutcome {
  tone: Tone;
  text: string;
  create?: () => Promise<void>;
}

function LinkNotice({ outcome, onChange }: { outcome: LinkOutcome; onChange(outcome?: LinkOutcome): void }) {
  const { tone, text, create } = outcome;
  const run = () =>
    create!().then(
      () => onChange(),
      (error) => onChange({ tone: "error", text: errorText(error) }),
    );
  const actions = (
    <>
      {create && <Button onClick={run}>Create it</Button>}
      <IconButton icon="close" label="Dismiss" onClick={() => onChange()} />
    </>
  );
  return (
    <Notice tone={tone} actions={actions}>
      {text}
    </Notice>
  );
}

export function NoteView({ file, followLink }: { file: NoteFile; followLink?: FollowLink }) {
  const { vault, entry, note } = file;
  const isMarkdown = /\.(md|markdown)$/i.test(entry.name);
  // A note that a link leads to is opened as the one that held it was being read.
  const reached = isMarkdown ? arrival.value : undefined;
  const [mode, setMode] = useState<"write" | "preview">(reached ? "preview" : "write");
  const [linkOutcome, setLinkOutcome] = useState<LinkOutcome>();
  useEffect(() => {
    if (revision.value !== file.readAtRevision) void note.refresh();
  }, [revision.value]);
  useEffect(() => void (reached && setMode("preview")), [reached]);

  // The editor finds by itself while it has the focus. Elsewhere outside fields the key is for the note too.
  const editor = useRef<EditorView>();
  const [finding, setFinding] = useState(false);
  useEffect(() => {
    function find(event: KeyboardEvent) {
      if (!event.ctrlKey || event.altKey || event.shiftKey || event.key.toLowerCase() !== "f") return;
      const target = event.target instanceof Element ? event.target : null;
      if (event.defaultPrevented || target?.closest("input, textarea, select, [contenteditable], dialog")) return;
      event.preventDefault();
      setMode("write");
      setFinding(true);
    }
    addEventListener("keydown", find);
    return () => removeEventListener("keydown", find);
  }, []);
  // Before the next key, which is already the first of what is sought.
  useLayoutEffect(() => {
    if (finding && editor.current) openSearchPanel(editor.current);
    setFinding(false);
  }, [finding]);

  async function follow(href: string) {
    setLinkOutcome(undefined);
    try {
      if (!followLink) throw new Error("Links to notes cannot be followed here.");
      const missing = await followLink(entry, href);
      if (missing)
        setLinkOutcome({ tone: "info", text: `“${missing.path}” does not exist yet.`, create: missing.create });
    } catch (error) {
      setLinkOutcome({ tone: "warning", text: errorText(error) });
    }
  }

  const readOnly = vault.isReadOnly?.(entry);
  return (
    <>
      <PaneHeader title={entry.name}>
        {readOnly ? <span class="editor-status">Read-only</span> : <SaveStatus file={file} />}
        {isMarkdown && <Tabs label="Mode" tabs={modes} value={mode} onChange={setMode} />}
      </PaneHeader>
      <Notices note={note}>{linkOutcome && <LinkNotice outcome={linkOutcome} onChange={setLinkOutcome} />}</Notices>
      <div class={`editor-sheets ${mode === "preview" ? "editor-previewing" : ""}`}>
        <CodeEditor
          label="Note text"
          variant="page"
          language={isMarkdown ? "markdown" : "plain"}
          placeholder="Start writing…"
          value={note.content.value}
          onChange={(_, edited) => note.edit(edited)}
          readOnly={readOnly}
          autofocus={lengthOf(note.content.value) === 0}
          viewRef={editor}
        />
        {mode === "preview" && <Preview file={file} onLocalLink={follow} heading={reached} />}
      </div>
    </>
  );
}
