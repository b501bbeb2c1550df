import { Workspace } from "../app/Workspace";
import { EmptyState } from "../ui";

export function NotesView() {
  return (
    <Workspace
      editor={
        <EmptyState icon="note" title="No notes yet">
          This version of Kvaro cannot open a vault.
        </EmptyState>
      }
    />
  );
}
