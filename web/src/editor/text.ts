import { Text, type ChangeSet, type EditorState, type TransactionSpec } from "@codemirror/state";
import { unedited, withEdit, type Edited } from "../lib/change";

/** What a file holds beside its lines, and gets back when it is saved. */
export interface Format {
  byteOrderMark: string;
  lineEnding: string;
}

/** Where line endings are mixed, each carriage return stays in its line, so that no untouched line changes. */
export function decode(text: string): { doc: Text; format: Format } {
  const byteOrderMark = text.startsWith("\uFEFF") ? "\uFEFF" : "";
  const lineEnding = text.includes("\r\n") && !/(^|[^\r])\n/.test(text) ? "\r\n" : "\n";
  return { doc: Text.of(text.slice(byteOrderMark.length).split(lineEnding)), format: { byteOrderMark, lineEnding } };
}

export const encode = (doc: Text, { byteOrderMark, lineEnding }: Format) =>
  byteOrderMark + doc.sliceString(0, doc.length, lineEnding);

/**
 * `edited` as it is after `changes`, `doc` being what they make: the file's text, made at the cost of what changed.
 * Joining a long note's lines at every key would stall the typing.
 */
export function editedAfter(edited: Edited, changes: ChangeSet, doc: Text, format: Format): Edited {
  // The editor counts each line break as one character.
  if (format.lineEnding !== "\n") return unedited(encode(doc, format));
  let [from, to, end] = [-1, 0, 0];
  changes.iterChangedRanges((fromA, toA, _fromB, toB) => {
    if (from < 0) from = fromA;
    [to, end] = [toA, toB];
  });
  if (from < 0) return edited;
  const offset = format.byteOrderMark.length;
  return withEdit(edited, { from: offset + from, to: offset + to, insert: doc.sliceString(from, end) });
}

/** Replaces only the stretch that differs. A cursor outside it stays with its text, one inside on its line. */
export function replaceDocument(state: EditorState, doc: Text): TransactionSpec {
  const [before, after] = [state.doc.toString(), doc.toString()];
  const shorter = Math.min(before.length, after.length);
  let from = 0;
  while (from < shorter && before[from] === after[from]) from++;
  let tail = 0;
  while (tail < shorter - from && before[before.length - 1 - tail] === after[after.length - 1 - tail]) tail++;

  const changes = { from, to: before.length - tail, insert: doc.slice(from, after.length - tail) };
  const { head } = state.selection.main;
  if (head <= from || head > changes.to) return { changes };

  const oldLine = state.doc.lineAt(head);
  const line = doc.line(Math.min(oldLine.number, doc.lines));
  return { changes, selection: { anchor: Math.min(line.from + head - oldLine.from, line.to) } };
}
