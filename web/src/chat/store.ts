import { effect, signal } from "@preact/signals";
import * as api from "../api";
import { errorText } from "../lib/errors";
import { beforeQuit } from "../lib/quit";
import { draftSlot } from "../ui";
import { vault } from "../vault/store";
import { createChat, type Chat } from "./chat";
import type { Request } from "./request";

const keptDraft = draftSlot<string>("message");

export const currentChat = signal(createChat());
export const draft = signal(keptDraft.read() ?? "");
export const draftImages = signal<string[]>([]);

/** Why the last message was not sent, if it was not. */
export const sendError = signal<string>();

/** Chats that hold more than their files do. A turn goes on while another conversation is shown. */
const unsettled = new Map<string, Chat>();

function show(chat: Chat) {
  currentChat.value = chat;
  sendError.value = undefined;
}

export const newChat = () => show(createChat());

export async function openChat(id: string) {
  show(unsettled.get(id) ?? createChat(await api.loadConversation(id)));
}

export async function deleteChat(id: string) {
  const chat = id === currentChat.peek().id ? currentChat.peek() : unsettled.get(id);
  await (chat ? chat.remove() : api.deleteConversation(id));
  if (chat === currentChat.peek()) newChat();
}

/** Runs a turn in any chat, shown or not. */
export async function runTurn(chat: Chat, request: Request) {
  unsettled.set(chat.id, chat);
  try {
    return await chat.send(request);
  } finally {
    if (!chat.isRunning.peek() && !chat.saveError.peek()) unsettled.delete(chat.id);
  }
}

/** Runs a turn in the chat that is shown. Resolves to whether the request was delivered. */
export async function send(request: Request): Promise<boolean> {
  sendError.value = undefined;
  try {
    await runTurn(currentChat.peek(), request);
    return true;
  } catch (error) {
    sendError.value = errorText(error);
    return false;
  }
}

export async function sendDraft() {
  const [text, images] = [draft.peek(), draftImages.peek()];
  if (currentChat.peek().isRunning.peek() || !(text.trim() || images.length)) return;
  draft.value = "";
  draftImages.value = [];
  if (await send({ text, images })) return;
  draft.value = [text, draft.peek()].filter(Boolean).join("\n");
  draftImages.value = [...images, ...draftImages.peek()];
}

draft.subscribe((text) => keptDraft.write(text || undefined));
// A message that failed is no longer there to send once its text is cleared, nor in another vault.
effect(() => {
  if (!draft.value.trim() && !draftImages.value.length) sendError.value = undefined;
});
vault.subscribe(() => (sendError.value = undefined));
beforeQuit(() => Promise.all([...unsettled.values()].map((chat) => chat.save())));
