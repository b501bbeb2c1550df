import type { ChatMessage, GeneratedImage, ToolCall } from "../api";

/** What a reply shows, in order. "output" is what the program wrote beside its answer. */
export type Block =
  | { type: "text" | "thinking" | "error" | "denied" | "output"; content: string }
  | { type: "tool_calls"; ids: string[] };

/**
 * The assistant's message, as the functions here build it from the agent program's output. A reply belongs to the turn
 * that builds it: they answer a new object, so that a view sees the change, but add to its lists in place, so that a
 * line costs what it holds and not what the reply holds so far.
 */
export interface Reply extends ChatMessage {
  blocks: Block[];
  toolCalls: ToolCall[];
  /** Whether the program has reported the end of its turn. Not stored. */
  hasResult?: boolean;
  /** What `bound` knows of the blocks. Not stored. */
  kept?: Kept;
}

/**
 * A reply that runs on keeps its first blocks and its last, with a line that says how many were left out between them,
 * as a run's output does. These are in characters and blocks; the last block is always kept whole.
 */
export const replyBounds = { headLength: 64 * 1024, tailLength: 192 * 1024, headBlocks: 50, tailBlocks: 50 };

/** Also the error of each tool call that is left running. */
export type Ending = "No result received" | "Interrupted" | "Cancelled";

type Fields = Record<string, unknown>;

export const asFields = (value: unknown) => (typeof value === "object" && value ? value : {}) as Fields;
export const asList = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);
export const asText = (value: unknown) => (typeof value === "string" ? value : "");

const paragraphs = (...texts: (string | undefined)[]) => texts.filter(Boolean).join("\n\n");
/** Appends without copying what came before, which a join would. */
const withParagraph = (text: string | undefined, more: string) => (text ? text + "\n\n" + more : more);
const lengthOf = (block: Block) => ("content" in block ? block.content.length : block.ids.length);
const leftOutLine = (count: number) =>
  `[… ${count.toLocaleString("en-US")} more parts of this answer, left out here …]`;

interface Kept {
  /** The blocks before the line that stands for those left out, and their length. */
  head: number;
  headLength: number;
  /** How many were left out, if any were; then a line at `head` says so. */
  leftOut: number;
  /** The blocks after the head or that line. */
  tailLength: number;
}

/** Counts in the block just added, and leaves out middle blocks once the tail has twice its bound. */
function bound(reply: Reply): Reply {
  const { headLength, tailLength, headBlocks, tailBlocks } = replyBounds;
  const { blocks } = reply;
  const kept = (reply.kept ??= { head: 0, headLength: 0, leftOut: 0, tailLength: 0 });
  const length = lengthOf(blocks.at(-1)!);
  const isHead = !kept.leftOut && kept.head === blocks.length - 1;
  if (isHead && kept.head < headBlocks && kept.headLength + length <= headLength) {
    kept.head++;
    kept.headLength += length;
    return reply;
  }
  kept.tailLength += length;
  const tailStart = kept.head + (kept.leftOut ? 1 : 0);
  const tail = blocks.length - tailStart;
  if (tail <= 2 * tailBlocks && (kept.tailLength <= 2 * tailLength || tail === 1)) return reply;
  // Keeping one bound's worth moves each block a bounded number of times.
  let start = blocks.length - 1;
  kept.tailLength = length;
  for (; start > tailStart && blocks.length - start < tailBlocks; start--) {
    const more = lengthOf(blocks[start - 1]!);
    if (kept.tailLength + more > tailLength) break;
    kept.tailLength += more;
  }
  kept.leftOut += start - tailStart;
  blocks.splice(kept.head, start - kept.head, { type: "text", content: leftOutLine(kept.leftOut) });
  const content = blocks.flatMap((block) => (block.type === "text" ? block.content : [])).join("\n\n");
  return { ...reply, content };
}

const withBlock = (reply: Reply, block: Block): Reply => {
  reply.blocks.push(block);
  return bound({ ...reply });
};

export function emptyReply(id: string, timestamp: number): Reply {
  return { id, role: "assistant", content: "", timestamp, blocks: [], toolCalls: [] };
}

/** Stays with a block while the blocks before it are left out, so that a view need not draw it again. */
export function keyOf(reply: ChatMessage, index: number) {
  const { head = Infinity, leftOut = 0 } = (reply as Partial<Reply>).kept ?? {};
  if (index < head || !leftOut) return index;
  return index === head ? "left out" : index - 1 + leftOut;
}

/** The back end refuses a whole conversation for one malformed image, so this is as strict as it is. */
function readImageLine(line: string): GeneratedImage | undefined {
  const json = /^KVARO_IMAGE_META:(.*)/.exec(line.trim())?.[1];
  if (!json) return undefined;
  try {
    const image = JSON.parse(json);
    const required = [image.localPath, image.prompt, image.model];
    const optional = [image.blobUrl, image.blobExpiresAt, image.gdriveFileId].map((value) => value ?? "");
    // Half a surrogate pair is a string here, but no text to the back end.
    const hasTexts = [...required, ...optional].every((value) => typeof value === "string" && !/\p{Cs}/u.test(value));
    return hasTexts && Number.isSafeInteger(image.timestamp) && image.timestamp >= 0 ? image : undefined;
  } catch {
    return undefined;
  }
}

function addText(reply: Reply, text: string): Reply {
  const kept = [];
  for (const line of text.split("\n")) {
    const image = readImageLine(line);
    if (image) reply = { ...reply, generatedImages: [...(reply.generatedImages ?? []), image] };
    else kept.push(line);
  }
  const content = kept.join("\n");
  if (!content.trim()) return reply;
  return withBlock({ ...reply, content: withParagraph(reply.content, content) }, { type: "text", content });
}

function addThinking(reply: Reply, content: string, duration: unknown): Reply {
  if (!content) return reply;
  const thinkingDuration = reply.thinkingDuration ?? (typeof duration === "number" ? duration : undefined);
  // Its blocks hold it all, within their bound; this is what a stored message without them shows.
  const isFull = (reply.thinking?.length ?? 0) > replyBounds.headLength;
  const thinking = isFull ? reply.thinking : withParagraph(reply.thinking, content);
  return withBlock({ ...reply, thinking, thinkingDuration }, { type: "thinking", content });
}

function addToolCall(reply: Reply, { id, name, input }: Fields): Reply {
  const call: ToolCall = { id: asText(id), name: asText(name), input: input ?? {}, status: "running" };
  reply.toolCalls.push(call);
  const last = reply.blocks.at(-1);
  if (last?.type !== "tool_calls") return withBlock(reply, { type: "tool_calls", ids: [call.id] });
  last.ids.push(call.id);
  return { ...reply };
}

function addToolResult(reply: Reply, { tool_use_id, content, is_error }: Fields): Reply {
  const parts = asList(content).map(asFields);
  const result = asText(content) || parts.map((part) => asText(part.text) || `[${asText(part.type)}]`).join("\n");
  const outcome: Partial<ToolCall> = is_error ? { status: "error", error: result } : { status: "completed" };
  reply.toolCalls.forEach((call, index, calls) => {
    if (call.id === tool_use_id) calls[index] = { ...call, ...outcome, result };
  });
  return { ...reply };
}

function addError(reply: Reply, content: string): Reply {
  // The program tends to say the same as an answer, as error output and as its result.
  const blocks = reply.blocks.filter((block) => !("content" in block && block.content === content));
  // Its count of what is kept no longer holds.
  return withBlock({ ...reply, blocks, isInterrupted: true, kept: undefined }, { type: "error", content });
}

function addResult(reply: Reply, line: Fields): Reply {
  reply = { ...reply, hasResult: true };
  const denied = new Set(asList(line.permission_denials).map((denial) => asText(asFields(denial).tool_name)));
  denied.delete("AskUserQuestion");
  if (!line.is_error && !reply.content && !reply.generatedImages) reply = addText(reply, asText(line.result));
  if (denied.size) reply = withBlock(reply, { type: "denied", content: [...denied].join(", ") });
  if (!line.is_error) return reply;
  const reason = asText(line.result) || paragraphs(...asList(line.errors).map(asText));
  return addError(reply, reason || `The assistant failed (${asText(line.subtype) || "no reason given"}).`);
}

/** Lines that the program wrote faster than any answer comes, which were never sent here. */
export function addLeftOut(reply: Reply, count: number): Reply {
  const line = `[… ${count.toLocaleString("en-US")} more lines of this answer came too fast to show …]`;
  return withBlock({ ...reply, content: withParagraph(reply.content, line) }, { type: "text", content: line });
}

/** A line of error output, or one that is not JSON. */
export function addOutput(reply: Reply, text: string): Reply {
  const last = reply.blocks.at(-1);
  if (reply.blocks.some((block) => block.type === "error" && block.content === text)) return reply;
  // A block of its own now and then, so that what runs on is bounded as blocks are.
  if (last?.type !== "output" || last.content.length + text.length > replyBounds.tailLength / replyBounds.tailBlocks) {
    return withBlock(reply, { type: "output", content: text });
  }
  last.content = `${last.content}\n${text}`;
  return { ...reply };
}

function addPart(reply: Reply, part: Fields, line: Fields): Reply {
  if (part.type === "tool_use") return addToolCall(reply, part);
  if (part.type === "tool_result") return addToolResult(reply, part);
  // What a sub-agent says reaches the reply as the result of the call that started it.
  if (line.type !== "assistant" || line.parent_tool_use_id) return reply;
  if (part.type === "thinking") return addThinking(reply, asText(part.thinking), line.thinking_duration_ms);
  return line.error ? addError(reply, asText(part.text)) : addText(reply, asText(part.text));
}

export function addLine(reply: Reply, value: unknown): Reply {
  const line = asFields(value);
  if (typeof line.raw === "string") return addOutput(reply, line.raw);
  if (line.type === "result") return addResult(reply, line);
  if (line.subtype === "api_retry") {
    return addOutput(reply, `The request failed (${line.error_status ?? "no connection"}). Trying again…`);
  }
  const parts = asList(asFields(line.message).content).map(asFields);
  return parts.reduce((built: Reply, part) => addPart(built, part, line), reply);
}

export function endReply(reply: Reply, ending: Ending): Reply {
  if (!reply.hasResult && ending === "No result received") {
    reply = addError(reply, "The assistant ended before it finished its answer.");
  }
  const error = reply.isInterrupted && ending !== "Cancelled" ? "Interrupted" : ending;
  return {
    ...reply,
    isInterrupted: reply.isInterrupted || !reply.hasResult || undefined,
    toolCalls: reply.toolCalls.map((call) => (call.status === "running" ? { ...call, status: "error", error } : call)),
  };
}

/** A whole answer becomes the meeting's recap. One that is cut short or empty stays as it is. */
export function asRecap(reply: Reply, meeting: object): Reply {
  if (reply.isInterrupted || !reply.content) return reply;
  return { ...reply, content: "", meetRecap: { ...meeting, summary: reply.content } };
}

export const summaryOf = ({ meetRecap }: ChatMessage) => asText(asFields(meetRecap).summary);

function isBlock(value: unknown): value is Block {
  const { type, content, ids } = asFields(value);
  if (type === "tool_calls") return Array.isArray(ids);
  return typeof content === "string" && ["text", "thinking", "error", "denied", "output"].includes(asText(type));
}

/** A stored message whose blocks are missing or of another form is shown from its plain fields. */
export function blocksOf(message: ChatMessage): Block[] {
  const { blocks, thinking, toolCalls } = message;
  const content = message.content || summaryOf(message);
  if (Array.isArray(blocks) && blocks.length && blocks.every(isBlock)) return blocks;
  const plain: Block[] = [];
  if (thinking) plain.push({ type: "thinking", content: thinking });
  if (toolCalls?.length) plain.push({ type: "tool_calls", ids: toolCalls.map((call) => call.id) });
  if (content) plain.push({ type: "text", content });
  return plain;
}
