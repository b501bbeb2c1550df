import { useLayoutEffect, useRef } from "preact/hooks";
import { Notice, Spinner } from "../ui";
import { vault } from "../vault/store";
import type { Chat } from "./chat";
import { Message } from "./Message";
import { isQuestion, Question } from "./Question";
import { resumableSession } from "./request";

/** How long after a wheel, key or touch its scrolling may go on, as smooth scrolling does. */
const userScrollMs = 1000;

/**
 * Keeps the end in view as the content grows, unless the user has scrolled up. A new `cue` goes back to the end. Only
 * the user's own scrolling counts: a long reply drops parts above the view and draws others later, which moves the
 * view too.
 */
function useFollowEnd(cue: unknown) {
  const scroller = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const element = scroller.current!;
    let following = true;
    let lastTop = element.scrollTop;
    let lastInput = -Infinity;
    let isDragging = false;
    const input = () => void (lastInput = performance.now());
    for (const kind of ["wheel", "keydown", "touchmove"]) element.addEventListener(kind, input, { passive: true });
    element.onpointerdown = () => void (isDragging = true);
    element.onpointerup = element.onpointercancel = () => void (isDragging = false);
    element.onscroll = () => {
      const atEnd = element.scrollHeight - element.scrollTop - element.clientHeight < 24;
      const byUser = isDragging || performance.now() - lastInput < userScrollMs;
      if (atEnd) following = true;
      else if (byUser && element.scrollTop < lastTop) following = false;
      lastTop = element.scrollTop;
    };
    // Or opening a step would scroll it out of sight.
    element.onclick = ({ target }) => void (following &&= !(target as Element).closest("[aria-expanded]"));
    const observer = new ResizeObserver(() => following && element.scrollTo(0, element.scrollHeight));
    observer.observe(element);
    observer.observe(element.firstElementChild!);
    return () => {
      observer.disconnect();
      for (const kind of ["wheel", "keydown", "touchmove"]) element.removeEventListener(kind, input);
    };
  }, [cue]);
  return scroller;
}

export function Transcript({ chat }: { chat: Chat }) {
  const conversation = chat.conversation.value;
  const { messages } = conversation;
  const running = chat.isRunning.value;
  // The form outlasts the sending of its answer, out of sight, so that a failure loses nothing typed.
  const question = messages.at(running ? -3 : -1)?.toolCalls?.findLast(isQuestion);
  const isResumable = resumableSession(conversation, vault.value?.workspace) !== undefined;
  return (
    <div ref={useFollowEnd(messages.length)} class="chat-transcript" role="log" aria-label="Conversation" tabIndex={0}>
      <div class="stack">
        {messages.map((message) => (
          <Message key={message.id} message={message} />
        ))}
        {question && isResumable && question.status !== "completed" && (
          <div key={question.id} hidden={running}>
            <Question call={question} />
          </div>
        )}
        {running && (
          <div class="chat-working row muted">
            <Spinner /> Working…
          </div>
        )}
        {!running && !isResumable && conversation.claude_session_id && (
          <Notice>
            This conversation took place in another vault. If you go on here, the assistant starts afresh.
          </Notice>
        )}
      </div>
    </div>
  );
}
