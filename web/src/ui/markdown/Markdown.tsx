import "@fontsource-variable/inter/wght-italic.css";
import { useLayoutEffect, useRef } from "preact/hooks";
import * as api from "../../api";
import { attempt } from "../toasts";
import "./markdown.css";
import { findHeading, renderMarkdown } from "./render";

interface MarkdownProps {
  text: string;
  /**
   * Turns an image's address, still percent-encoded, into one to load. Without an answer only embedded images
   * are shown, since fetching one tells its host whatever the text's author put into the address.
   */
  resolveImage?: (source: string) => string | undefined | Promise<string | undefined>;
  /** Follows a link that is not for the user's browser, such as one to another note. */
  onLocalLink?: (href: string) => unknown;
  /**
   * Without it, tasks cannot be ticked. `line` counts from 0, as the text's line breaks of any kind do. Answers
   * whether the task is ticked, or not, as asked.
   */
  onTickTask?: (line: number, done: boolean) => boolean;
  /** Its heading is brought into view, and again for each new object. */
  heading?: { anchor: string };
  /**
   * Drawn in a later task, among the others that wait, a few milliseconds of them at a time: for a view that draws
   * many at once, such as a reply that runs on, while the page must go on answering. Until then it shows what it had,
   * or at first the text as it stands.
   */
  deferred?: boolean;
}

/** What one task of deferred drawing may hold the page for. */
const sliceMs = 4;
/**
 * What is drawn is shown together, once all that waits is drawn or this long after the first of it: each change to the
 * page costs a frame's style, layout and painting, far more than a slice.
 */
const showAfterMs = 100;
const waiting = new Set<Draw>();
const drawn = new Map<Draw, () => void>();
let firstDrawnAt = 0;

/** Makes what to show, and answers what shows it. */
type Draw = () => () => void;

function show() {
  for (const [, put] of drawn) put();
  drawn.clear();
}

function drawSome() {
  const now = performance.now();
  const until = now + sliceMs;
  if (!drawn.size) firstDrawnAt = now;
  for (const draw of waiting) {
    waiting.delete(draw);
    drawn.set(draw, draw());
    if (performance.now() >= until) break;
  }
  if (!waiting.size || performance.now() - firstDrawnAt >= showAfterMs) show();
  if (waiting.size) later(drawSome);
}

/** A message comes back sooner than a timer, which the page spaces out when timers follow one another. */
function later(run: () => void) {
  const channel = new MessageChannel();
  channel.port1.onmessage = () => {
    channel.port1.close();
    run();
  };
  channel.port2.postMessage(null);
}

/** Answers what cancels it. */
function drawLater(draw: Draw) {
  if (!waiting.size) later(drawSome);
  waiting.add(draw);
  return () => {
    waiting.delete(draw);
    drawn.delete(draw);
  };
}

function showDescription(image: HTMLImageElement) {
  const badge = document.createElement("span");
  badge.className = "badge tone-info";
  badge.textContent = image.alt || "Image";
  badge.title = `Not shown: ${image.dataset.source}`;
  image.replaceWith(badge);
}

export function Markdown({ text, resolveImage, onLocalLink, onTickTask, heading, deferred }: MarkdownProps) {
  const element = useRef<HTMLDivElement>(null);

  async function loadImage(image: HTMLImageElement) {
    const source = image.dataset.source!;
    image.onerror = () => showDescription(image);
    try {
      const address = source.startsWith("data:image/") ? source : await resolveImage?.(source);
      if (address) image.src = address;
      else showDescription(image);
    } catch {
      showDescription(image);
    }
  }

  useLayoutEffect(() => {
    const draw = () => {
      const fragment = renderMarkdown(text);
      fragment.querySelectorAll("img").forEach(loadImage);
      if (onTickTask)
        fragment.querySelectorAll<HTMLInputElement>("input[data-line]").forEach((box) => (box.disabled = false));
      return () => element.current!.replaceChildren(fragment);
    };
    if (deferred) {
      // Until its turn comes, a new part shows its words rather than nothing: a reply that runs on replaces all that
      // is in view several times a second.
      if (!element.current!.hasChildNodes()) element.current!.textContent = text;
      return drawLater(draw);
    }
    draw()();
  }, [text, Boolean(onTickTask)]);

  function reveal(anchor: string) {
    findHeading(element.current!, anchor)?.scrollIntoView({ block: "start" });
  }

  useLayoutEffect(() => void (heading?.anchor && reveal(heading.anchor)), [heading]);

  function followLink(event: MouseEvent) {
    const href = (event.target as Element).closest("a")?.getAttribute("href");
    if (href == null) return;
    event.preventDefault();
    if (href.startsWith("#")) return reveal(href.slice(1));
    void attempt(() => (/^(https?|mailto|tel):/i.test(href) ? api.openUrl(href) : onLocalLink?.(href)));
  }

  function tick(event: Event) {
    const box = event.target as HTMLInputElement;
    if (box.dataset.line !== undefined && !onTickTask?.(Number(box.dataset.line), box.checked))
      box.checked = !box.checked;
  }

  return <div ref={element} class="markdown selectable" onClick={followLink} onChange={tick} />;
}
