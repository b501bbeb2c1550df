import { useSignalEffect } from "@preact/signals";
import { useRef, useState } from "preact/hooks";
import { PaneHeader } from "../app/Workspace";
import { errorText } from "../lib/errors";
import { useEvent } from "../lib/hooks";
import { attempt, Button, EmptyState, Icon, IconButton, Notice, Spinner, TextField } from "../ui";
import { switchVault } from "../vault/Chooser";
import { revision } from "../vault/store";
import { searchLimit } from "../vault/vault";
import { copyIn, newFolder, newNote } from "./actions";
import type { Row, TreeModel } from "./model";
import { RowList } from "./RowList";

const typingPauseMs = 120;

/** Keeps the last results in view until the next have come. */
function SearchResults({ tree }: { tree: TreeModel }) {
  const [{ rows, error }, setFound] = useState<{ rows?: Row[]; error?: string }>({});

  async function search(query: string) {
    const entries = await tree.vault.search!(query);
    return entries.map((entry) => ({ entry, depth: 0, location: tree.trailOf(entry).slice(0, -1).join(" / ") }));
  }

  useSignalEffect(() => {
    void revision.value;
    const query = tree.query.value.trim();
    let wanted = true;
    const timer = setTimeout(async () => {
      const found = await search(query).then(
        (rows) => ({ rows }),
        (failure) => ({ error: errorText(failure) }),
      );
      if (wanted) setFound(found);
    }, typingPauseMs);
    return () => {
      wanted = false;
      clearTimeout(timer);
    };
  });

  if (error !== undefined) return <Notice tone="error">{error}</Notice>;
  if (!rows) return <Waiting />;
  if (rows.length === 0) return <p class="notes-remark muted">No name holds “{tree.query.value.trim()}”.</p>;
  return (
    <>
      <RowList tree={tree} rows={rows} label="Search results" />
      {rows.length >= searchLimit && (
        <p class="notes-remark muted">There may be more. Keep typing to narrow it down.</p>
      )}
    </>
  );
}

const Waiting = () => (
  <div class="loading">
    <Spinner label="Loading" />
  </div>
);

function Content({ tree }: { tree: TreeModel }) {
  if (tree.query.value.trim()) return <SearchResults tree={tree} />;
  if (!tree.loaded.value) return <Waiting />;
  if (tree.rows.value.length > 0) return <RowList tree={tree} rows={tree.rows.value} label="Files" />;
  return (
    <EmptyState
      icon="file-plus"
      title="Nothing here yet"
      actions={
        <Button variant="primary" onClick={() => void attempt(() => newNote(tree, tree.vault.root))}>
          Write a note
        </Button>
      }
    >
      Start a note, or drop files and folders here.
    </EmptyState>
  );
}

export function TreePane({ tree }: { tree: TreeModel }) {
  const { vault, query, cursor, rows } = tree;
  const body = useRef<HTMLDivElement>(null);
  const shownEntry = (id?: string) => rows.peek().find(({ entry }) => entry.id === id)?.entry;
  const create = (action: typeof newNote) => () =>
    void attempt(() => action(tree, tree.folderAt(shownEntry(cursor.peek()?.id))));

  useEvent("shell:files-dropped", ({ paths, x, y }) => {
    const target = document.elementFromPoint(x, y);
    if (!body.current!.contains(target)) return;
    const entry = shownEntry(target!.closest<HTMLElement>("[data-id]")?.dataset.id);
    void attempt(() => copyIn(tree, tree.folderAt(entry), paths));
  });

  function searchKey(event: KeyboardEvent) {
    if (event.key === "Escape") query.value = "";
    if (event.key !== "ArrowDown" && event.key !== "Enter") return;
    event.preventDefault();
    const list = body.current!.querySelector<HTMLElement>('[role="tree"]');
    list?.focus();
    list?.dispatchEvent(new KeyboardEvent("keydown", { key: "Home" }));
  }

  return (
    <>
      <PaneHeader
        title={
          <button class="notes-vault" title="Switch vault" aria-haspopup="dialog" onClick={switchVault}>
            <span class="truncate">{vault.name}</span>
            <Icon name="chevron-down" size={14} />
          </button>
        }
      >
        <IconButton icon="file-plus" label="New note" onClick={create(newNote)} />
        <IconButton icon="folder-plus" label="New folder" onClick={create(newFolder)} />
      </PaneHeader>
      <div ref={body} class="notes-tree">
        {vault.search && (
          <div class="notes-search">
            <TextField
              label="Search by name"
              hideLabel
              placeholder="Search by name"
              value={query.value}
              onChange={(text) => (query.value = text)}
              onKeyDown={searchKey}
            >
              <Icon name="search" />
              {query.value && <IconButton icon="close" label="Clear search" onClick={() => (query.value = "")} />}
            </TextField>
          </div>
        )}
        <Content tree={tree} />
      </div>
      {vault.Footer && <vault.Footer />}
    </>
  );
}
