import type { ChatMessage, GeneratedImage, ToolCall } from "../api";

/** What a reply shows, in order. "output" is what the program wrote beside its answer. */
export type Block =
  | { type: "text" | "thinking" | "error" | "denied" | "output"; content: string }
  | { type: "tool_calls"; ids: string[] };

/** The assistant's message, as the functions here build it from the agent program's output. None changes its input. */
export interface Reply extends ChatMessage {
  blocks: Block[];
  toolCalls: ToolCall[];
  /** Whether the program has reported the end of its turn. Not stored. */
  hasResult?: boolean;
}

/** Also the error of each tool call that is left running. */
export type Ending = "No result received" | "Interrupted" | "Cancelled";

type Fields = Record<string, unknown>;

export const asFields = (value: unknown) => (typeof value === "object" && value ? value : {}) as Fields;
export const asList = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);
export const asText = (value: unknown) => (typeof value === "string" ? value : "");

const paragraphs = (...texts: (string | undefined)[]) => texts.filter(Boolean).join("\n\n");
const withBlock = (reply: Reply, block: Block): Reply => ({ ...reply, blocks: [...reply.blocks, block] });

export function emptyReply(id: string, timestamp: number): Reply {
  return { id, role: "assistant", content: "", timestamp, blocks: [], toolCalls: [] };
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
  return withBlock({ ...reply, content: paragraphs(reply.content, content) }, { type: "text", content });
}

function addThinking(reply: Reply, content: string, duration: unknown): Reply {
  if (!content) return reply;
  const thinkingDuration = reply.thinkingDuration ?? (typeof duration === "number" ? duration : undefined);
  const thinking = paragraphs(reply.thinking, content);
  return withBlock({ ...reply, thinking, thinkingDuration }, { type: "thinking", content });
}

function addToolCall(reply: Reply, { id, name, input }: Fields): Reply {
  const call: ToolCall = { id: asText(id), name: asText(name), input: input ?? {}, status: "running" };
  const last = reply.blocks.at(-1);
  const [before, ids] = last?.type === "tool_calls" ? [reply.blocks.slice(0, -1), last.ids] : [reply.blocks, []];
  return {
    ...reply,
    toolCalls: [...reply.toolCalls, call],
    blocks: [...before, { type: "tool_calls", ids: [...ids, call.id] }],
  };
}

function addToolResult(reply: Reply, { tool_use_id, content, is_error }: Fields): Reply {
  const parts = asList(content).map(asFields);
  const result = asText(content) || parts.map((part) => asText(part.text) || `[${asText(part.type)}]`).join("\n");
  const outcome: Partial<ToolCall> = is_error ? { status: "error", error: result } : { status: "completed" };
  const toolCalls = reply.toolCalls.map((call) => (call.id === tool_use_id ? { ...call, ...outcome, result } : call));
  return { ...reply, toolCalls };
}

function addError(reply: Reply, content: string): Reply {
  // The program tends to say the same as an answer, as error output and as its result.
  const blocks = reply.blocks.filter((block) => !("content" in block && block.content === content));
  return withBlock({ ...reply, blocks, isInterrupted: true }, { type: "error", content });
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

/** A line of error output, or one that is not JSON. */
export function addOutput(reply: Reply, text: string): Reply {
  const last = reply.blocks.at(-1);
  if (reply.blocks.some((block) => block.type === "error" && block.content === text)) return reply;
  if (last?.type !== "output") return withBlock(reply, { type: "output", content: text });
  return { ...reply, blocks: reply.blocks.with(-1, { type: "output", content: `${last.content}\n${text}` }) };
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
