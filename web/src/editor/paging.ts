import { cursorPageDown, cursorPageUp, selectPageDown, selectPageUp } from "@codemirror/commands";
import { EditorSelection } from "@codemirror/state";
import { EditorView, type Command, type KeyBinding } from "@codemirror/view";

/** The part of the editor's frame that its panels leave to the text. */
function textFrame(view: EditorView) {
  const frame = view.scrollDOM.getBoundingClientRect();
  let [top, bottom] = [0, 0];
  for (const margins of view.state.facet(EditorView.scrollMargins).map((source) => source(view))) {
    top = Math.max(top, margins?.top ?? 0);
    bottom = Math.max(bottom, margins?.bottom ?? 0);
  }
  return { top: frame.top + top, bottom: frame.bottom - bottom };
}

/** Where a drawn position shows, read from the page, since the editor's own reading would measure before the scroll. */
function drawnRect(view: EditorView, position: number) {
  const { node, offset } = view.domAtPos(position);
  const range = document.createRange();
  range.setStart(node, offset);
  const rect =
    range.getClientRects()[0] ?? (node instanceof Element ? node : node.parentElement)?.getBoundingClientRect();
  return rect?.height ? rect : undefined;
}

/**
 * Moves the cursor, or with Shift the selection's end, a page, keeping its place on the screen as the library's own
 * paging does without Shift, but draws the new page once rather than twice. The library plans the lines to draw as
 * if the cursor's line would be at the top, and judges the plan by the view before it scrolls: with the cursor low
 * on the screen, the new page's top was left out and drawn in a second layout. So a cursor in the lower half keeps
 * its distance from the bottom, which that plan covers, and the view scrolls at once.
 */
function byPage(forward: boolean, extend: boolean, otherwise: Command): Command {
  return (view) => {
    const { scrollDOM, state } = view;
    const range = state.selection.main;
    const scrollsItself = scrollDOM.clientHeight < scrollDOM.scrollHeight - 2;
    const single = state.selection.ranges.length === 1 && (extend || range.empty);
    const frame = textFrame(view);
    const cursor = scrollsItself && single ? view.coordsAtPos(range.head) : null;
    if (!cursor || cursor.top <= frame.top || cursor.bottom >= frame.bottom) return otherwise(view);

    const moved = view.moveVertically(range, forward, Math.max(view.defaultLineHeight, frame.bottom - frame.top - 5));
    if (moved.head === range.head) return false;
    const low = cursor.top - frame.top > (frame.bottom - frame.top) / 2;
    const place = low
      ? ({ y: "end", yMargin: frame.bottom - cursor.bottom } as const)
      : ({ y: "start", yMargin: cursor.top - frame.top } as const);
    view.dispatch({
      selection: extend
        ? EditorSelection.range(range.anchor, moved.head, moved.goalColumn, moved.bidiLevel ?? undefined)
        : moved,
      effects: EditorView.scrollIntoView(moved.head, place),
      userEvent: "select",
    });
    // The library scrolls when it next measures, and first judges what it drew by the view before the scroll.
    const shown = drawnRect(view, moved.head);
    if (shown) scrollDOM.scrollTop += low ? shown.bottom - cursor.bottom : shown.top - cursor.top;
    return true;
  };
}

/** Before the default keys, which bind the same. */
export const pagingKeys: KeyBinding[] = [
  { key: "PageDown", run: byPage(true, false, cursorPageDown), shift: byPage(true, true, selectPageDown) },
  { key: "PageUp", run: byPage(false, false, cursorPageUp), shift: byPage(false, true, selectPageUp) },
];
