import { buildSystemPrompt } from "../agents/prompt";
import * as api from "../api";
import { openedFile } from "../editor/store";
import { thinkingLevels } from "../settings/assistant";
import { settings, settingsSaved } from "../settings/store";
import { requireSaved, vault } from "../vault/store";

export interface Request {
  text: string;
  /** PNG images as `data:` addresses. */
  images?: string[];
  /** The tool call, still without a result, that the text answers. */
  toolUseId?: string;
  /** The meeting whose transcript the text holds. Those are other people's words, so nothing is auto-approved. */
  recapOf?: api.PendingRecap & { transcriptPath: string };
}

/** The program keeps its sessions by working folder, so one can only be resumed in its own vault. */
export const resumableSession = (conversation: api.Conversation, workspace: string | undefined) =>
  conversation.claude_session_workspace === workspace ? conversation.claude_session_id : undefined;

export async function prepareTurn(conversation: api.Conversation, request: Request): Promise<api.ChatOptions> {
  const open = vault.peek();
  if (!open) throw new Error("Open a vault first.");
  // A model or a switch chosen just before sending is what the turn uses.
  await Promise.all([requireSaved(), settingsSaved()]);
  const prompts = await Promise.all([buildSystemPrompt(), open.prepareChat?.()]);
  return {
    workspace: open.workspace,
    autoApprove: !request.recapOf && settings.peek()?.auto_approve,
    model: settings.peek()?.selected_model || undefined,
    resumeSession: resumableSession(conversation, open.workspace),
    systemPrompt: prompts.filter(Boolean).join("\n\n") || undefined,
  };
}

/** This changes from turn to turn, and a resumed session keeps its first system prompt, so it goes with the message. */
function describeContext() {
  const note = openedFile.peek();
  const tokens = thinkingLevels.find(({ value }) => value === settings.peek()?.thinking_budget)?.tokens;
  const lines = [
    note && `The user has the note ${JSON.stringify(note.name)} open (${note.id}).`,
    tokens ? `Think for up to ${tokens} tokens before you answer.` : "Answer without thinking at length.",
  ];
  return `<context>\n${lines.filter(Boolean).join("\n")}\n</context>`;
}

export async function deliver(sessionId: string, { text, images = [], toolUseId, recapOf }: Request) {
  if (toolUseId) return api.respondToTool(sessionId, toolUseId, text);
  if (recapOf) return api.sendMessage(sessionId, text, []);
  const paths: string[] = [];
  try {
    for (const image of images) paths.push(await api.saveClipboardImage(image.slice(image.indexOf(",") + 1)));
    await api.sendMessage(sessionId, `${text}\n\n${describeContext()}`, paths);
  } finally {
    await Promise.allSettled(paths.map(api.deleteFile));
  }
}
