import { useComputed } from "@preact/signals";
import { useEffect, useRef, useState } from "preact/hooks";
import { AssistantSetup, assistantStatus, checkAssistant } from "../agents/setup";
import { PaneHeader } from "../app/Workspace";
import { useEscape } from "../lib/hooks";
import { attempt, Button, EmptyState, IconButton, Notice } from "../ui";
import "./chat.css";
import { Composer } from "./Composer";
import { History } from "./History";
import { currentChat, newChat, sendError } from "./store";
import { Transcript } from "./Transcript";

function Welcome() {
  return (
    <div class="chat-welcome">
      {assistantStatus.value?.authenticated === false ? (
        <AssistantSetup />
      ) : (
        <EmptyState icon="sparkle" title="Ask your assistant">
          It can search, summarise and write the notes in this vault.
        </EmptyState>
      )}
    </div>
  );
}

function Problems() {
  const { saveError, save } = currentChat.value;
  return (
    <div class="chat-problems">
      {saveError.value && (
        <Notice tone="error" title="This conversation is not saved" actions={<Button onClick={save}>Retry</Button>}>
          {saveError.value}
        </Notice>
      )}
      {sendError.value && (
        <Notice tone="error" title="Your message was not sent">
          {sendError.value}
        </Notice>
      )}
    </div>
  );
}

export function ChatPane() {
  const chat = currentChat.value;
  // Not the messages themselves, which change several times a second while a reply comes.
  const title = useComputed(() => currentChat.value.conversation.value.title).value;
  const hasMessages = useComputed(() => currentChat.value.conversation.value.messages.length > 0).value;
  const [inHistory, setInHistory] = useState(false);
  const input = useRef<HTMLTextAreaElement>(null);
  const body = useRef<HTMLDivElement>(null);
  useEffect(() => void attempt(checkAssistant), []);

  function returnToChat() {
    setInHistory(false);
    requestAnimationFrame(() => input.current?.focus());
  }

  // The pane, whose header holds the toggle.
  useEscape(() => (inHistory ? body.current?.parentElement : undefined), returnToChat);

  function startAfresh() {
    newChat();
    returnToChat();
  }

  return (
    <>
      <PaneHeader title={inHistory ? "History" : title || "Chat"}>
        <IconButton icon="plus" label="New chat" onClick={startAfresh} />
        <IconButton
          icon="history"
          label="Chat history"
          aria-pressed={inHistory}
          onClick={() => (inHistory ? returnToChat() : setInHistory(true))}
        />
      </PaneHeader>
      {inHistory && <History onOpened={returnToChat} />}
      <div ref={body} class="chat-body" hidden={inHistory}>
        {hasMessages ? <Transcript key={chat.id} chat={chat} /> : <Welcome />}
        <Problems />
        <Composer inputRef={input} />
      </div>
    </>
  );
}
