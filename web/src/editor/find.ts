import { findNext, findPrevious, getSearchQuery, searchPanelOpen, type SearchQuery } from "@codemirror/search";
import { EditorSelection, Prec, type EditorState } from "@codemirror/state";
import { EditorView, keymap, ViewPlugin, type Command, type ViewUpdate } from "@codemirror/view";

/**
 * A find looks through a long note a stretch at a time, between keys, so that neither typing nor a far match waits
 * for the whole of it. Each stretch ends at a line's end: a match that stays within a line is within one stretch, and
 * a look at a stretch finds what a look at the whole would find there.
 */
export const stretch = { length: 1 << 15 };

/** What one slice may hold the page for: a key waits at most that behind it. */
const sliceMs = 4;
/** How long a find may go unanswered before it says that it is searching. */
const quietMs = 150;

interface Match {
  from: number;
  to: number;
}

/** A search that gives way after each stretch, and ends with what it found. */
type Search<T> = Generator<void, T>;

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

function* firstMatch(state: EditorState, query: SearchQuery, from: number, to: number): Search<Match | null> {
  for (const [start, end] of stretches(state, query, from, to)) {
    const found = cursor(state, query, start, end)();
    if (!found.done) return found.value;
    yield;
  }
  return null;
}

function* lastMatch(state: EditorState, query: SearchQuery, from: number, to: number): Search<Match | null> {
  for (const [start, end] of stretches(state, query, from, to, true)) {
    const next = cursor(state, query, start, end);
    let last: Match | null = null;
    for (let found = next(); !found.done; found = next()) last = found.value;
    if (last) return last;
    yield;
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

/** Whether the query matches anywhere, looking first at what shows. */
export function* anyMatch(state: EditorState, query: SearchQuery, shown: readonly Match[] = []): Search<boolean> {
  for (const { from, to } of shown) {
    const [start, end] = [state.doc.lineAt(from).from, state.doc.lineAt(to).to];
    if (!(query.getCursor(state, start, end) as Iterator<Match>).next().done) return true;
  }
  return (yield* firstMatch(state, query, 0, state.doc.length)) !== null;
}

const later = (() => {
  // A message comes back sooner than a timer, which the page spaces out when timers follow one another.
  const channel = new MessageChannel();
  const waiting: (() => void)[] = [];
  channel.port1.onmessage = () => waiting.shift()?.();
  return (run: () => void) => {
    waiting.push(run);
    channel.port2.postMessage(null);
  };
})();

/** Runs `search` in slices of the page's time, from this one on, and gives what it found unless stopped first. */
export function sliced<T>(search: Search<T>, done: (found: T) => void): () => void {
  let stopped = false;
  const slice = () => {
    if (stopped) return;
    const until = performance.now() + sliceMs;
    for (let step = search.next(); ; step = search.next()) {
      if (step.done) return done(step.value);
      if (performance.now() >= until) return later(slice);
    }
  };
  slice();
  return () => (stopped = true);
}

/** Says beside the find's field when what is sought is not in the text, which else looks like a find not yet made. */
export const findOutcome = ViewPlugin.fromClass(
  class {
    sign = Object.assign(document.createElement("span"), { className: "code-editor-find-outcome" });
    stop = () => {};
    quiet: ReturnType<typeof setTimeout> | undefined;
    shownQuery: SearchQuery | undefined;

    constructor(view: EditorView) {
      this.sign.setAttribute("role", "status");
      this.showSoon(view);
    }

    update({ view, startState, docChanged }: ViewUpdate) {
      const same = <T>(read: (state: EditorState) => T) => read(startState) === read(view.state);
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
      this.sign.setAttribute("aria-busy", "true");
      this.stop = sliced(anyMatch(state, query, view.visibleRanges), (found) =>
        this.say(field, query, found ? "" : "No matches"),
      );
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
 * went; an edit or a new query starts the look again from where the selection then is.
 */
const jumps = ViewPlugin.fromClass(
  class {
    waiting: boolean[] = [];
    stop = () => {};
    state: EditorState | undefined;

    constructor(readonly view: EditorView) {}

    update({ state }: ViewUpdate) {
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
