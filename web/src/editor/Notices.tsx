import type { ComponentChildren } from "preact";
import { Button, confirm, Notice } from "../ui";
import { vault } from "../vault/store";
import type { Note, Problem } from "./note";
import { closeFile, openFile, strandedNotes, type NoteFile } from "./store";

async function abandon(note: Note) {
  const question = { title: "Discard your edits?", message: "They are not saved anywhere.", action: "Discard" };
  if (note.unsaved.peek() && !(await confirm({ ...question, danger: true }))) return;
  await note.discardEdits();
  closeFile();
}

function describe(problem: Problem, note: Note) {
  const retry = { "Try again": note.save };
  const close = { [note.unsaved.value ? "Discard my edits" : "Close"]: () => abandon(note) };
  switch (problem.kind) {
    case "changed":
      return {
        title: "This file was changed elsewhere",
        message: "You have edits here that are not saved. Which version do you want to keep?",
        answers: { "Keep my version": note.overwrite, "Use the other version": note.discardEdits },
      };
    case "deleted":
      return {
        title: "This file was deleted or moved",
        message: "Its text is still here, should you want it back.",
        answers: { "Save it again": note.overwrite, ...close },
      };
    case "unreadable":
      return {
        title: "This file can no longer be read",
        message: problem.reason,
        answers: { ...retry, "Replace it with this text": note.overwrite, ...close },
      };
    case "unwritable":
      return { title: "This note could not be saved", message: problem.reason, answers: { ...retry, ...close } };
  }
}

// Not a dialog: it may appear in the middle of a word, and the next key must not answer it.
function ProblemNotice({ note, problem }: { note: Note; problem: Problem }) {
  const { title, message, answers } = describe(problem, note);
  return (
    <Notice tone={"reason" in problem ? "error" : "warning"} title={title}>
      {message}
      <div class="editor-answers row">
        {Object.entries(answers).map(([label, answer]) => (
          <Button key={label} onClick={answer}>
            {label}
          </Button>
        ))}
      </div>
    </Notice>
  );
}

function StrandedNotice({ file }: { file: NoteFile }) {
  const isHere = file.vault.workspace === vault.value?.workspace;
  return (
    <Notice tone="warning" actions={isHere && <Button onClick={() => openFile(file.entry)}>Show</Button>}>
      Your edits to {file.entry.name} {!isHere && `in ${file.vault.name} `}are not saved.
    </Notice>
  );
}

/** `children` are further notices about the note. */
export function Notices({ note, children }: { note?: Note; children?: ComponentChildren }) {
  return (
    <div class="editor-notices">
      {strandedNotes.value.map((file) => (
        <StrandedNotice key={file} file={file} />
      ))}
      {note?.problem.value && <ProblemNotice note={note} problem={note.problem.value} />}
      {children}
    </div>
  );
}
