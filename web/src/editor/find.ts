import { findNext, findPrevious, getSearchQuery, searchPanelOpen, type SearchQuery } from "@codemirror/search";
import { EditorSelection, Prec, type ChangeSet, type EditorState, type Text } from "@codemirror/state";
import { EditorView, keymap, ViewPlugin, type Command, type ViewUpdate } from "@codemirror/view";
import { sliced, type Steps } from "./slices";

/**
 * A find looks through a long note a stretch at a time, between keys, so that neither typing nor a far match waits
 * for the whole of it. Each stretch ends at a line's end: a match that stays within a line is within one stretch, and
 * a look at a stretch finds what a look at the whole would find there.
 */
export const stretch = { length: 1 << 15 };

/** How long a find may go unanswered before it says that it is searching. */
const quietMs = 150;

interface Match {
  from: number;
  to: number;
}

/** The library's own test of what may match across lines, which is looked through whole. */
const acrossLines = (query: SearchQuery) =>
  query.regexp
    ? /\\[sWDnr]|\n|\r|\[\^/.test(query.search)
    : /[\n\r]/.test(query.search) || (!query.literal && /\\[nr]/.test(query.search));

/** The stretches from `from` to `to`, from the first or from the last. */
function* stretches(
  state: EditorState,
  query: SearchQuery,
  from: number,
  to: number,
  backwards = false,
): Generator<readonly [number, number]> {
  const { doc } = state;
  if (acrossLines(query)) {
    yield [from, to];
    return;
  }
  if (!backwards)
    for (let start = from; start <= to;) {
      const end = start + stretch.length >= to ? to : Math.min(to, doc.lineAt(start + stretch.length).to);
      yield [start, end];
      start = end + 1;
    }
  else
    for (let end = to; end >= from;) {
      const start = end - stretch.length <= from ? from : Math.max(from, doc.lineAt(end - stretch.length).from);
      yield [start, end];
      end = start - 1;
    }
}

/** A string query's matches may overlap, as the library's own next and previous take them. */
function cursor(state: EditorState, query: SearchQuery, from: number, to: number) {
  const found = query.getCursor(state, from, to) as Iterator<Match> & { nextOverlapping?(): IteratorResult<Match> };
  return () => (query.regexp || !found.nextOverlapping ? found.next() : found.nextOverlapping());
}

// Each gives way before each stretch but the first, so that a short note is looked through at once.

function* firstMatch(state: EditorState, query: SearchQuery, from: number, to: number): Steps<Match | null> {
  let first = true;
  for (const [start, end] of stretches(state, query, from, to)) {
    if (!first) yield;
    first = false;
    const found = cursor(state, query, start, end)();
    if (!found.done) return found.value;
  }
  return null;
}

function* lastMatch(state: EditorState, query: SearchQuery, from: number, to: number): Steps<Match | null> {
  let first = true;
  for (const [start, end] of stretches(state, query, from, to, true)) {
    if (!first) yield;
    first = false;
    const next = cursor(state, query, start, end);
    let last: Match | null = null;
    for (let found = next(); !found.done; found = next()) last = found.value;
    if (last) return last;
  }
  return null;
}

/** The search's own text, without the escapes that it takes. */
const sought = (query: SearchQuery) =>
  query.literal
    ? query.search
    : query.search.replace(/\\([nrt\\])/g, (_, c: string) => ({ n: "\n", r: "\r", t: "\t" })[c] ?? "\\");

const same = (match: Match | null, from: number, to: number) => match && match.from === from && match.to === to;

/** The match after `curFrom`-`curTo`, round past the end. */
export function* nextMatch(state: EditorState, query: SearchQuery, curFrom: number, curTo: number) {
  const length = state.doc.length;
  let found = yield* firstMatch(state, query, curTo, length);
  if (query.regexp) return found ?? (yield* firstMatch(state, query, 0, curFrom));
  found ??= yield* firstMatch(state, query, 0, Math.min(length, curFrom + sought(query).length));
  return same(found, curFrom, curTo) ? null : found;
}

/** The match before `curFrom`-`curTo`, round past the start. */
export function* previousMatch(state: EditorState, query: SearchQuery, curFrom: number, curTo: number) {
  const length = state.doc.length;
  const wrapFrom = query.regexp ? curTo : Math.max(0, curTo - sought(query).length);
  const found = (yield* lastMatch(state, query, 0, curFrom)) ?? (yield* lastMatch(state, query, wrapFrom, length));
  return same(found, curFrom, curTo) ? null : found;
}

/** The first match within the lines from `from` to `to`. */
function inLines(state: EditorState, query: SearchQuery, from: number, to: number): Match | null {
  const found = (
    query.getCursor(state, state.doc.lineAt(from).from, state.doc.lineAt(to).to) as Iterator<Match>
  ).next();
  return found.done ? null : { from: found.value.from, to: found.value.to };
}

/** A match if there is one, looking first at what shows. */
export function* anyMatch(state: EditorState, query: SearchQuery, shown: readonly Match[] = []): Steps<Match | null> {
  for (const { from, to } of shown) {
    const found = inLines(state, query, from, to);
    if (found) return found;
  }
  return yield* firstMatch(state, query, 0, state.doc.length);
}

/** What a look through the whole of `doc` found for `query`: a match, or that there is none. */
export interface Known {
  query: SearchQuery;
  doc: Text;
  match: Match | null;
}

/**
 * What is still known after a change, where a match stays within a line: a match away from the lines changed stays
 * one, and where there was none, one can only have come in those lines. Undefined where all must be looked at again.
 */
export function carry(known: Known, changes: ChangeSet, state: EditorState): Known | undefined {
  const { query, match } = known;
  if (acrossLines(query)) return;
  if (match) {
    const [from, to] = [known.doc.lineAt(match.from).from, known.doc.lineAt(match.to).to];
    if (changes.touchesRange(from, to)) return;
    return { query, doc: state.doc, match: { from: changes.mapPos(match.from), to: changes.mapPos(match.to) } };
  }
  let found: Match | null = null;
  changes.iterChangedRanges((_fromA, _toA, fromB, toB) => (found ??= inLines(state, query, fromB, toB)));
  return { query, doc: state.doc, match: found };
}

/** Says beside the find's field when what is sought is not in the text, which else looks like a find not yet made. */
export const findOutcome = ViewPlugin.fromClass(
  class {
    sign = Object.assign(document.createElement("span"), { className: "code-editor-find-outcome" });
    stop = () => {};
    quiet: ReturnType<typeof setTimeout> | undefined;
    shownQuery: SearchQuery | undefined;
    known: Known | undefined;

    constructor(view: EditorView) {
      this.sign.setAttribute("role", "status");
      this.showSoon(view);
    }

    update({ view, startState, docChanged, changes }: ViewUpdate) {
      const same = <T>(read: (state: EditorState) => T) => read(startState) === read(view.state);
      const { known } = this;
      // A key in the note costs what it changes, whatever the note holds.
      if (docChanged && known?.doc === startState.doc && same(getSearchQuery))
        this.known = carry(known, changes, view.state);
      if (docChanged || !same(getSearchQuery) || !same(searchPanelOpen)) this.showSoon(view);
    }

    /** Once the panel has drawn itself. */
    showSoon(view: EditorView) {
      view.requestMeasure({ key: this, read: () => {}, write: () => this.show(view) });
    }

    show(view: EditorView) {
      this.stop();
      clearTimeout(this.quiet);
      const field = view.dom.querySelector<HTMLInputElement>(".cm-search input[main-field]");
      if (!field) return this.sign.remove();
      if (this.sign.previousElementSibling !== field) field.after(this.sign);
      const { state } = view;
      const query = getSearchQuery(state);
      if (!query.search || !query.valid) return this.say(field, query, query.search ? "Not a valid pattern" : "");
      // While the note changes under the same query, what was said stays until it is known again.
      if (!this.shownQuery?.eq(query))
        this.quiet = setTimeout(() => {
          this.sign.textContent = "Searching…";
          field.removeAttribute("aria-invalid");
        }, quietMs);
      const { known } = this;
      if (known?.doc === state.doc && known.query.eq(query))
        return this.say(field, query, known.match ? "" : "No matches");
      this.sign.setAttribute("aria-busy", "true");
      this.stop = sliced(anyMatch(state, query, view.visibleRanges), (match) => {
        this.known = { query, doc: state.doc, match };
        this.say(field, query, match ? "" : "No matches");
      });
    }

    say(field: HTMLInputElement, query: SearchQuery, outcome: string) {
      clearTimeout(this.quiet);
      this.shownQuery = query;
      this.sign.textContent = outcome;
      this.sign.removeAttribute("aria-busy");
      if (outcome) field.setAttribute("aria-invalid", "true");
      else field.removeAttribute("aria-invalid");
    }

    destroy() {
      this.stop();
      clearTimeout(this.quiet);
      this.sign.remove();
    }
  },
);

/**
 * Next and previous, each looked for in slices. Presses made meanwhile wait their turn, each from where the one before
 * went; an edit or a new query starts the look again from where the selection then is. Closing the find drops them,
 * as a jump that came after would take the user from where they have gone since.
 */
const jumps = ViewPlugin.fromClass(
  class {
    waiting: boolean[] = [];
    stop = () => {};
    state: EditorState | undefined;

    constructor(readonly view: EditorView) {}

    update({ state, startState }: ViewUpdate) {
      if (searchPanelOpen(startState) && !searchPanelOpen(state)) this.waiting = [];
      if (!this.state || state === this.state) return;
      this.stop();
      this.state = undefined;
      // A jump is a change of its own, which waits for this one to end.
      queueMicrotask(() => this.state || this.start());
    }

    press(backwards: boolean) {
      this.waiting.push(backwards);
      if (!this.state) this.start();
    }

    start() {
      this.stop();
      const { view } = this;
      const { state } = view;
      const query = getSearchQuery(state);
      this.state = undefined;
      if (!this.waiting.length || !query.valid) return (this.waiting = []);
      const backwards = this.waiting[0];
      const { from, to } = state.selection.main;
      this.state = state;
      const search = backwards ? previousMatch(state, query, from, from) : nextMatch(state, query, to, to);
      this.stop = sliced(search, (found) => {
        this.state = undefined;
        this.waiting.shift();
        if (found) go(view, found);
        if (this.waiting.length && !this.state) this.start();
      });
    }

    destroy() {
      this.stop();
    }
  },
);

function go(view: EditorView, { from, to }: Match) {
  const line = view.state.doc.lineAt(from);
  const around = view.state.sliceDoc(Math.max(line.from, from - 30), Math.min(view.state.doc.lineAt(to).to, to + 30));
  const said = `${view.state.phrase("current match")}. ${around} ${view.state.phrase("on line")} ${line.number}.`;
  view.dispatch({
    selection: EditorSelection.single(from, to),
    effects: [EditorView.announce.of(said), EditorView.scrollIntoView(EditorSelection.range(from, to))],
    userEvent: "select.search",
  });
  const field = view.dom.querySelector<HTMLInputElement>(".cm-search input[main-field]");
  if (field && field === view.root.activeElement) field.select();
}

const jump =
  (backwards: boolean): Command =>
  (view) => {
    // The library opens the panel where there is nothing yet to look for.
    if (!getSearchQuery(view.state).valid) return (backwards ? findPrevious : findNext)(view);
    view.plugin(jumps)?.press(backwards);
    return true;
  };

const [next, previous] = [jump(false), jump(true)];

export const slicedFind = [
  jumps,
  Prec.highest(
    keymap.of([
      { key: "Mod-g", run: next, shift: previous, scope: "editor search-panel", preventDefault: true },
      { key: "F3", run: next, shift: previous, scope: "editor search-panel", preventDefault: true },
    ]),
  ),
  ViewPlugin.define((view) => {
    // The panel's buttons and its field's Enter call the library's own next and previous, which look through the note
    // at once.
    const instead = (event: Event, backwards: boolean) => {
      event.preventDefault();
      event.stopPropagation();
      (backwards ? previous : next)(view);
    };
    const click = (event: MouseEvent) => {
      const name = (event.target as Element | null)?.closest(".cm-search button")?.getAttribute("name");
      if (name === "next" || name === "prev") instead(event, name === "prev");
    };
    const keydown = (event: KeyboardEvent) => {
      const field = (event.target as Element | null)?.matches(".cm-search input[main-field]");
      if (field && event.key === "Enter" && !event.altKey && !event.ctrlKey && !event.metaKey && !event.isComposing)
        instead(event, event.shiftKey);
    };
    view.dom.addEventListener("click", click, true);
    view.dom.addEventListener("keydown", keydown, true);
    return {
      destroy() {
        view.dom.removeEventListener("click", click, true);
        view.dom.removeEventListener("keydown", keydown, true);
      },
    };
  }),
];
