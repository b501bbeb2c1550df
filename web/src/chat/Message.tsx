import type { ComponentChildren } from "preact";
import { memo } from "preact/compat";
import { useState } from "preact/hooks";
import * as api from "../api";
import { joinPath, splitPath } from "../lib/paths";
import { formatDuration } from "../lib/time";
import { Button, Icon, Markdown, Notice, Spinner } from "../ui";
import { vault } from "../vault/store";
import { isQuestion } from "./Question";
import { asFields, asText, blocksOf, keyOf, type Block } from "./reply";

/** Its content is only drawn when open, since a result can be as long as a file. */
function Step({ summary, children }: { summary: ComponentChildren; children: ComponentChildren }) {
  const [open, setOpen] = useState(false);
  return (
    <div class="chat-step">
      <button type="button" class="row" aria-expanded={open} onClick={() => setOpen(!open)}>
        {summary}
        <Icon name={open ? "chevron-down" : "chevron-right"} size={14} />
      </button>
      {open && children}
    </div>
  );
}

/** What a call works on, in a few words. */
function subjectOf(call: api.ToolCall) {
  const { file_path, command, pattern, query, url, skill, description } = asFields(call.input);
  const subject = asText(file_path ?? command ?? pattern ?? query ?? url ?? skill ?? description);
  return subject.replace(`${vault.value?.workspace}/`, "");
}

function ToolStep({ call }: { call: api.ToolCall }) {
  // The program cannot put a question itself and calls that a failure. The form under the reply puts it.
  if (isQuestion(call)) return <p class="chat-step">Asked you a question</p>;
  const failed = call.status === "error";
  const summary = (
    <>
      {call.status === "running" ? <Spinner /> : <Icon name={failed ? "error" : "check"} />}
      <b>{call.name}</b>
      <span class="truncate">{subjectOf(call)}</span>
    </>
  );
  return (
    <div class={failed ? "chat-failed" : undefined}>
      <Step summary={summary}>
        <pre aria-label="Input">{JSON.stringify(call.input, null, 2)}</pre>
        {call.result && !failed && <pre aria-label="Result">{call.result}</pre>}
      </Step>
      {failed && <p class="selectable">{call.error}</p>}
    </div>
  );
}

function ThinkingStep({ text, duration }: { text: string; duration?: number }) {
  const summary = (
    <>
      <Icon name="sparkle" />
      {duration && duration >= 1000 ? `Thought for ${formatDuration(duration)}` : "Thinking"}
    </>
  );
  return (
    <Step summary={summary}>
      <p class="chat-thinking selectable">{text}</p>
    </Step>
  );
}

/** Drawing more would hold the page up for long; the conversation keeps the whole. */
export const shownLength = 20_000;

function cutForView(text: string) {
  if (text.length <= shownLength) return text;
  const more = (text.length - shownLength).toLocaleString("en-US");
  return `${text.slice(0, shownLength)}…\n\n[${more} more characters, kept in the conversation but not shown]`;
}

interface PartProps {
  block: Block;
  /** Apart from the block, which the reply adds to in place. */
  content?: string;
  duration?: number;
  calls?: api.ToolCall[];
}

const isSamePart = (before: PartProps, after: PartProps) =>
  before.block === after.block &&
  before.content === after.content &&
  before.duration === after.duration &&
  before.calls?.length === after.calls?.length &&
  (before.calls ?? []).every((call, index) => call === after.calls![index]);

/** Drawn again only when it changes, since a reply that runs on adds parts far more often than it changes one. */
const ReplyPart = memo(function ReplyPart({ block, content = "", duration, calls }: PartProps) {
  switch (block.type) {
    case "text":
      return <Markdown text={cutForView(content)} deferred />;
    case "thinking":
      return <ThinkingStep text={cutForView(content)} duration={duration} />;
    case "tool_calls":
      return (
        <div>
          {calls?.map((call) => (
            <ToolStep key={call.id} call={call} />
          ))}
        </div>
      );
    case "denied":
      return (
        <Notice tone="warning" title={`Not allowed: ${content}`}>
          To let the assistant do this, turn on Auto-approve and ask again.
        </Notice>
      );
    case "output":
      return <Notice tone="warning">{cutForView(content)}</Notice>;
    case "error":
      return <Notice tone="error">{cutForView(content)}</Notice>;
  }
}, isSamePart);

function partProps(block: Block, message: api.ChatMessage): PartProps {
  if (block.type === "tool_calls")
    return { block, calls: message.toolCalls?.filter(({ id }) => block.ids.includes(id)) };
  // Only the first spell of thinking is timed.
  const isTimed = block.type === "thinking" && message.thinking?.startsWith(block.content);
  return { block, content: block.content, duration: isTimed ? message.thinkingDuration : undefined };
}

/** A hosted copy is only offered, since fetching it would tell its host whatever the reply put into the address. */
function Picture({ image: { localPath, prompt, blobUrl, blobExpiresAt } }: { image: api.GeneratedImage }) {
  const [missing, setMissing] = useState(false);
  const folder = vault.value?.workspace;
  const isInVault = folder?.startsWith("/") && !splitPath(localPath).includes("..");
  const isHosted = blobUrl?.startsWith("https://") && Date.parse(blobExpiresAt ?? "") > Date.now();
  return (
    <figure>
      {isInVault && !missing ? (
        <img src={api.assetUrl(joinPath(folder!, localPath))} alt="" onError={() => setMissing(true)} />
      ) : isHosted ? (
        <Button icon="external" title={blobUrl} onClick={() => api.openUrl(blobUrl!)}>
          Open image
        </Button>
      ) : (
        <Notice>The image {localPath} cannot be shown.</Notice>
      )}
      <figcaption class="muted selectable">{prompt}</figcaption>
    </figure>
  );
}

/** A message that has not changed is not drawn again, as the reply under way is several times a second. */
export const Message = memo(function Message({ message }: { message: api.ChatMessage }) {
  if (message.role === "user") {
    return (
      <article class="chat-asked selectable" aria-label="You">
        <div class="chat-images">
          {message.imageDataUrls?.map((image) => image.startsWith("data:") && <img src={image} alt="Attached image" />)}
        </div>
        {message.meetRecapUserPrompt ? "Asked for a recap of the meeting." : message.content}
      </article>
    );
  }
  const blocks = blocksOf(message);
  const { meetingName, dateLabel } = asFields(message.meetRecap);
  return (
    <article class="chat-reply" aria-label="Assistant">
      {asText(meetingName) && (
        <header>
          <h3>{asText(meetingName)}</h3>
          <small class="muted">{asText(dateLabel)}</small>
        </header>
      )}
      {blocks.map((block, index) => (
        <ReplyPart key={keyOf(message, index)} {...partProps(block, message)} />
      ))}
      {message.generatedImages?.map((image) => (
        <Picture image={image} />
      ))}
      {message.isInterrupted && !blocks.some(({ type }) => type === "error") && <small class="muted">Stopped</small>}
    </article>
  );
});
