import { useId, useLayoutEffect, useRef, useState } from "preact/hooks";
import { openedFile } from "../editor/store";
import { attempt, Icon, IconButton, type IconName } from "../ui";
import type { VaultEntry } from "../vault/vault";
import { activate, remove, rename, showEntryMenu } from "./actions";
import type { Row, TreeModel } from "./model";

const rowHeight = 28;
/** Drawn beyond each edge, so that fast scrolling shows no gap. */
const spareRows = 12;

function iconOf({ name, isFolder }: VaultEntry): IconName {
  if (isFolder) return "folder";
  if (/\.(md|markdown|txt)$/i.test(name)) return "note";
  return /\.(png|jpe?g|gif|webp|svg|bmp)$/i.test(name) ? "image" : "file";
}

function RowItem({ tree, row, id, top }: { tree: TreeModel; row: Row; id: string; top: number }) {
  const { entry, depth, expanded, location } = row;

  function click() {
    tree.cursor.value = entry;
    void attempt(() => activate(tree, entry));
  }

  function menu(event: MouseEvent) {
    tree.cursor.value = entry;
    showEntryMenu(event, tree, entry);
  }

  return (
    <div
      id={id}
      class="notes-row"
      role="treeitem"
      data-id={entry.id}
      title={location ? `${location} / ${entry.name}` : entry.name}
      aria-label={entry.name}
      aria-level={depth + 1}
      aria-expanded={expanded}
      aria-selected={entry.id === tree.cursor.value?.id}
      aria-current={entry.id === openedFile.value?.id}
      style={{ top: `${top}px`, height: `${rowHeight}px`, "--depth": depth }}
      onClick={click}
      onContextMenu={menu}
    >
      {location === undefined && (
        <span class="notes-twist">
          {entry.isFolder && <Icon name={expanded ? "chevron-down" : "chevron-right"} size={14} />}
        </span>
      )}
      <Icon name={iconOf(entry)} />
      <span class="grow truncate">
        {entry.name}
        {location && <small class="muted">{location}</small>}
      </span>
      <IconButton icon="more" label="Actions" tabIndex={-1} aria-haspopup="menu" onClick={menu} />
    </div>
  );
}

/** Draws only the rows in view. The focus stays on the list itself, since rows come and go. */
export function RowList({ tree, rows, label }: { tree: TreeModel; rows: Row[]; label: string }) {
  const list = useRef<HTMLDivElement>(null);
  const id = useId();
  const [topRow, setTopRow] = useState(0);
  const [pageRows, setPageRows] = useState(0);
  const cursor = tree.cursor.value;
  const at = cursor ? rows.findIndex(({ entry }) => entry.id === cursor.id) : -1;

  useLayoutEffect(() => {
    const element = list.current!;
    const observer = new ResizeObserver(() => setPageRows(Math.floor(element.clientHeight / rowHeight)));
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  useLayoutEffect(() => {
    if (at < 0) return;
    const element = list.current!;
    const lowest = (at + 1) * rowHeight - element.clientHeight;
    element.scrollTop = Math.min(at * rowHeight, Math.max(element.scrollTop, lowest));
  }, [cursor]);

  function moveTo(index: number) {
    tree.cursor.value = rows[Math.max(0, Math.min(index, rows.length - 1))]?.entry;
  }

  function openMenu() {
    const element = document.getElementById(`${id}-${at}`);
    const { left, bottom } = (element ?? list.current!).getBoundingClientRect();
    element?.dispatchEvent(new MouseEvent("contextmenu", { clientX: left + rowHeight, clientY: bottom }));
  }

  function keysFor({ entry, expanded, depth }: Row): Record<string, () => unknown> {
    const parent = () => rows.findLastIndex((row, index) => index < at && row.depth < depth);
    return {
      ArrowRight: () => (expanded === false ? tree.toggle(entry) : expanded && moveTo(at + 1)),
      ArrowLeft: () => (expanded ? tree.toggle(entry) : depth > 0 && moveTo(parent())),
      Enter: () => activate(tree, entry),
      " ": () => activate(tree, entry),
      F2: () => rename(tree, entry),
      Delete: () => remove(tree, entry),
      ContextMenu: openMenu,
      F10: openMenu,
    };
  }

  function press(event: KeyboardEvent) {
    const keys: Record<string, () => unknown> = {
      ArrowDown: () => moveTo(at + 1),
      ArrowUp: () => moveTo(at - 1),
      PageDown: () => moveTo(at + pageRows),
      PageUp: () => moveTo(at - pageRows),
      Home: () => moveTo(0),
      End: () => moveTo(Infinity),
      ...(rows[at] && keysFor(rows[at])),
    };
    const action = keys[event.key];
    if (!action || event.ctrlKey || event.altKey) return;
    event.preventDefault();
    void attempt(action);
  }

  const first = Math.max(0, Math.min(topRow, rows.length - pageRows) - spareRows);
  return (
    <div
      ref={list}
      class="notes-rows"
      role="tree"
      tabIndex={0}
      aria-label={label}
      aria-activedescendant={at < 0 ? undefined : `${id}-${at}`}
      onScroll={(event) => setTopRow(Math.floor(event.currentTarget.scrollTop / rowHeight))}
      onKeyDown={press}
      onClick={(event) => event.target === event.currentTarget && (tree.cursor.value = undefined)}
      onContextMenu={(event) => showEntryMenu(event, tree)}
    >
      <div role="none" style={{ height: `${rows.length * rowHeight}px` }}>
        {rows.slice(first, first + pageRows + 2 * spareRows).map((row, offset) => (
          <RowItem
            key={row.entry.id}
            tree={tree}
            row={row}
            id={`${id}-${first + offset}`}
            top={(first + offset) * rowHeight}
          />
        ))}
      </div>
    </div>
  );
}
