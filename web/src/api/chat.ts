import { invoke } from "./bridge";

interface ChatStreamEvent<Data> {
  /** What `startChat` answered, not the agent program's own session. */
  session_id: string;
  data: Data;
}

declare module "./bridge" {
  interface Events {
    "chat:init": ChatStreamEvent<{ claude_session_id: string }>;
    /** Lines of the program's output, each any JSON value, and how many were left out just before them. */
    "chat:stream": ChatStreamEvent<{ lines: unknown[]; left_out: number }>;
    /** May come after "chat:done". */
    "chat:error": ChatStreamEvent<{ error: string } | { stderr: string }>;
    "chat:done": ChatStreamEvent<null>;
  }
}

export interface ToolCall {
  id: string;
  name: string;
  input: unknown;
  status: "running" | "completed" | "error";
  result?: string | null;
  error?: string | null;
}

export interface GeneratedImage {
  /** Relative to the vault. */
  localPath: string;
  blobUrl?: string;
  blobExpiresAt?: string;
  gdriveFileId?: string;
  prompt: string;
  timestamp: number;
  model: string;
}

export interface ChatMessage {
  id: string;
  role: string;
  content: string;
  imageDataUrls?: string[];
  toolCalls?: ToolCall[] | null;
  timestamp: number;
  thinking?: string;
  thinkingDuration?: number;
  isInterrupted?: boolean;
  /** Stored unchecked: read it with `blocksOf`. */
  blocks?: unknown;
  generatedImages?: GeneratedImage[];
  meetRecapUserPrompt?: boolean;
  meetRecap?: unknown;
}

/** Times are milliseconds since the Unix epoch. */
export interface ConversationSummary {
  id: string;
  title: string;
  created_at: number;
  updated_at: number;
  message_count: number;
}

export interface Conversation extends ConversationSummary {
  messages: ChatMessage[];
  claude_session_id?: string;
  claude_session_workspace?: string;
}

export interface ChatOptions {
  workspace: string;
  autoApprove?: boolean;
  resumeSession?: string;
  systemPrompt?: string;
  model?: string;
}

/** Resolves to the session's id. Its events can arrive sooner. */
export const startChat = (options: ChatOptions) => invoke<string>("start_chat", options);

export const sendMessage = (sessionId: string, message: string, imagePaths: string[]) =>
  invoke("send_message", { sessionId, message, imagePaths, closeStdin: true });

export const respondToTool = (sessionId: string, toolUseId: string, content: string) =>
  invoke("respond_to_tool", { sessionId, toolUseId, content, closeStdin: true });

export const cancelChat = (sessionId: string) => invoke("cancel_chat", { sessionId });

/** Takes a PNG in Base64, and resolves to the path of a temporary file. */
export const saveClipboardImage = (imageData: string) => invoke<string>("save_clipboard_image", { imageData });

export const saveConversation = (conversation: Conversation) => invoke("save_conversation", { conversation });

export const loadConversation = (conversationId: string) =>
  invoke<Conversation>("load_conversation", { conversationId });

/** Newest first. */
export const listConversations = () => invoke<ConversationSummary[]>("list_conversations");

export const deleteConversation = (conversationId: string) => invoke("delete_conversation", { conversationId });
