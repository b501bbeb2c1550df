import { defaultKeymap, history, historyKeymap } from "@codemirror/commands";
import { markdownKeymap } from "@codemirror/lang-markdown";
import { HighlightStyle } from "@codemirror/language";
import { search, searchKeymap } from "@codemirror/search";
import { Compartment, EditorState, Transaction } from "@codemirror/state";
import { EditorView, highlightSpecialChars, keymap, placeholder as showPlaceholder } from "@codemirror/view";
import "@fontsource-variable/inter/wght-italic.css";
import { tags } from "@lezer/highlight";
import { useEffect, useLayoutEffect, useRef, useState, type MutableRef } from "preact/hooks";
import "./code-editor.css";
import { findOutcome, slicedFind } from "./find";
import { highlightVisible, markdown } from "./markdown";
import { pagingKeys } from "./paging";
import { lengthOf, textOf, unedited, type Edited } from "../lib/change";
import { decode, editedAfter, replaceDocument } from "./text";

interface CodeEditorProps {
  label: string;
  /**
   * Its line endings and byte-order mark are kept. Give the editor a new `key` for another document. A text as it was
   * made, such as `onChange` gives, is told apart by identity, which a long one is cheaper to compare by.
   */
  value: string | Edited;
  /** Given the text and how it was made, which a long text is cheaper to compare and save by. */
  onChange?: (text: string, edited: Edited) => void;
  language?: "markdown" | "plain";
  /** A field is a box among others; a page fills its pane. */
  variant?: "field" | "page";
  placeholder?: string;
  readOnly?: boolean;
  autofocus?: boolean;
  /** Holds the view while it lives, for what is done to it from outside, such as a find. */
  viewRef?: MutableRef<EditorView | undefined>;
}

const markdownStyle = HighlightStyle.define([
  { tag: tags.heading1, fontSize: "1.7em", fontWeight: "600", letterSpacing: "-0.015em" },
  { tag: tags.heading2, fontSize: "1.3em", fontWeight: "600" },
  { tag: tags.heading3, fontSize: "1.1em", fontWeight: "600" },
  { tag: [tags.heading, tags.strong], fontWeight: "600" },
  { tag: tags.emphasis, fontStyle: "italic" },
  { tag: tags.strikethrough, textDecoration: "line-through" },
  { tag: tags.monospace, fontFamily: "var(--font-mono)", fontSize: "0.92em" },
  { tag: [tags.link, tags.atom], color: "var(--accent)" },
  { tag: [tags.quote, tags.url, tags.labelName, tags.comment, tags.contentSeparator], color: "var(--muted)" },
  { tag: tags.processingInstruction, color: "var(--muted)", fontWeight: "400" },
]);

const languages = {
  markdown: [markdown, highlightVisible(markdownStyle), keymap.of(markdownKeymap)],
  plain: [],
};

/** The find's own words, in the case of the rest of the page. */
const phrases = EditorState.phrases.of({
  next: "Next",
  previous: "Previous",
  all: "All",
  "match case": "Match case",
  regexp: "Regular expression",
  "by word": "Whole words",
  replace: "Replace",
  "replace all": "Replace all",
  close: "Close",
});

const options = new Compartment();

// The editor's styles are a style element, which the page's policy takes only with the nonce of this load.
const styleNonce = document.querySelector<HTMLMetaElement>('meta[name="style-nonce"]')?.content ?? "";

const asEdited = (value: string | Edited) => (typeof value === "string" ? unedited(value) : value);

export function CodeEditor(props: CodeEditorProps) {
  const { label, value, language = "plain", variant = "field", placeholder, readOnly = false, autofocus } = props;
  const element = useRef<HTMLDivElement>(null);
  const editor = useRef<{ view: EditorView; show(next: string | Edited): void }>();
  const onChange = useRef(props.onChange);
  onChange.current = props.onChange;
  // Loading a very long text fills a frame by itself, so its highlighting waits for the next.
  const [highlighted, setHighlighted] = useState(lengthOf(asEdited(value)) < 1_000_000);
  useEffect(() => setHighlighted(true), []);

  useLayoutEffect(() => {
    let edited = asEdited(value);
    /** The text last given or reported. */
    let text = typeof value === "string" ? value : textOf(edited);
    let { doc, format } = decode(text);
    const view = new EditorView({
      parent: element.current!,
      doc,
      extensions: [
        EditorView.cspNonce.of(styleNonce),
        options.of([]),
        history(),
        search({ top: true }),
        findOutcome,
        slicedFind,
        phrases,
        keymap.of([...pagingKeys, ...defaultKeymap, ...historyKeymap, ...searchKeymap]),
        highlightSpecialChars(),
        EditorView.lineWrapping,
        EditorView.updateListener.of(({ docChanged, changes, transactions, state }) => {
          if (!docChanged || transactions.every((change) => change.annotation(Transaction.remote))) return;
          edited = editedAfter(edited, changes, state.doc, format);
          text = textOf(edited);
          onChange.current?.(text, edited);
        }),
      ],
    });

    function show(next: string | Edited) {
      if (next === edited || next === text) return;
      edited = asEdited(next);
      text = typeof next === "string" ? next : textOf(edited);
      ({ doc, format } = decode(text));
      const annotations = [Transaction.remote.of(true), Transaction.addToHistory.of(false)];
      view.dispatch({ ...replaceDocument(view.state, doc), annotations });
    }

    editor.current = { view, show };
    if (props.viewRef) props.viewRef.current = view;
    if (autofocus) view.focus();
    return () => {
      if (props.viewRef) props.viewRef.current = undefined;
      view.destroy();
    };
  }, []);

  useLayoutEffect(() => {
    const effects = options.reconfigure([
      highlighted ? languages[language] : [],
      EditorState.readOnly.of(readOnly),
      EditorView.contentAttributes.of({ "aria-label": label }),
      placeholder ? showPlaceholder(placeholder) : [],
    ]);
    editor.current!.view.dispatch({ effects });
  }, [label, language, highlighted, placeholder, readOnly]);

  useLayoutEffect(() => editor.current!.show(value), [value]);

  return <div ref={element} class={`code-editor code-editor-${variant} code-editor-${language}`} />;
}
