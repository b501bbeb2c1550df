import { batch, computed, signal } from "@preact/signals";
import * as api from "../api";
import { checkAssistant } from "../agents/setup";
import { errorText } from "../lib/errors";
import { createQueue } from "../lib/queue";
import { refreshVault } from "../vault/store";
import { addLeftOut, addLine, addOutput, asRecap, emptyReply, endReply, type Reply } from "./reply";
import { deliver, prepareTurn, type Request } from "./request";
import { startSession } from "./session";

export type Chat = ReturnType<typeof createChat>;

interface Turn {
  reply: Reply;
  sessionId?: string;
  stopped?: boolean;
  /** Ends it without waiting for the rest of the program's output. */
  end?: () => void;
}

const messageId = () => `${Date.now()}-${Math.random().toString(36).slice(2, 11).padEnd(9, "0")}`;

let lastCreated = 0;

/** Between two drawings of a reply that is on its way. */
const drawGapMs = 250;

function newConversation(): api.Conversation {
  // The time is the id, so no two may share it.
  const now = (lastCreated = Math.max(Date.now(), lastCreated + 1));
  return { id: `conv-${now}`, title: "", created_at: now, updated_at: now, message_count: 0, messages: [] };
}

const titleFor = ({ text, recapOf }: Request) =>
  [...(recapOf ? `Recap: ${recapOf.meetingName}` : text.trim())].slice(0, 100).join("") || "New conversation";

export const errorsOf = ({ blocks }: Reply) =>
  blocks.flatMap((block) => (block.type === "error" || block.type === "output" ? block.content : []));

/** One conversation, and the turn that runs in it, if any. */
export function createChat(stored = newConversation()) {
  const conversation = signal(stored);
  const turn = signal<Turn>();
  const saveError = signal<string>();
  const enqueue = createQueue();
  let removed = false;

  const change = (patch: Partial<api.Conversation>) => (conversation.value = { ...conversation.peek(), ...patch });

  const messagesWith = (reply: Reply) =>
    conversation.peek().messages.map((message) => (message.id === reply.id ? reply : message));

  /** A running turn is stored as cut short, which is what it is should no later save follow. */
  function snapshot(): api.Conversation {
    const running = turn.peek();
    const messages = running ? messagesWith(endReply(running.reply, "Interrupted")) : conversation.peek().messages;
    return { ...conversation.peek(), messages, message_count: messages.length };
  }

  /** Never rejects: see `saveError`. */
  function save() {
    return enqueue(async () => {
      try {
        if (!removed) await api.saveConversation(snapshot());
        saveError.value = undefined;
      } catch (error) {
        saveError.value = errorText(error);
      }
    });
  }

  let timer: ReturnType<typeof setTimeout> | undefined;
  let frame: number | undefined;
  let drawnAt = -Infinity;

  function draw(reply: Reply) {
    clearTimeout(timer);
    if (frame !== undefined) cancelAnimationFrame(frame);
    timer = frame = undefined;
    drawnAt = performance.now();
    change({ messages: messagesWith(reply) });
  }

  /**
   * Lines can come far faster than frames, so a line is drawn with the next frame, and all that came before it. Each
   * drawing makes the parts of a reply that runs on anew, so they are drawn a few times a second at most.
   */
  function setReply(of: Turn, reply: Reply, when: "now" | "next frame" = "now") {
    of.reply = reply;
    if (when === "now") return draw(reply);
    if (timer !== undefined || frame !== undefined) return;
    const wait = Math.max(0, drawnAt + drawGapMs - performance.now());
    timer = setTimeout(() => {
      timer = undefined;
      frame = requestAnimationFrame(() => draw(of.reply));
    }, wait);
  }

  /** Resolves once the program has the request, with the promise of its end. */
  async function launch(mine: Turn, request: Request) {
    if (!(await checkAssistant())) throw new Error("Set up the assistant first, under Settings › Assistant.");
    const options = await prepareTurn(conversation.peek(), request);
    const session = await startSession(options, {
      onInit: (id) => change({ claude_session_id: id, claude_session_workspace: options.workspace }),
      onLines(lines, leftOut) {
        let reply = leftOut ? addLeftOut(mine.reply, leftOut) : mine.reply;
        for (const line of lines) reply = addLine(reply, line);
        setReply(mine, reply, "next frame");
      },
      onErrorOutput(text) {
        setReply(mine, addOutput(mine.reply, text), turn.peek() === mine ? "next frame" : "now");
        if (turn.peek() !== mine && conversation.peek().messages.includes(mine.reply)) void save();
      },
    });
    mine.sessionId = session.id;
    mine.end = session.end;
    try {
      await (mine.stopped ? api.cancelChat(session.id) : deliver(session.id, request));
    } catch (error) {
      await api.cancelChat(session.id);
      await session.done;
      // A program that ends at once has usually said why, which tells more than the broken pipe does.
      if (!mine.stopped) throw new Error(errorsOf(mine.reply).join("\n") || errorText(error));
    }
    return session;
  }

  /** Resuming a session that the program no longer has would fail every later turn too. */
  function forgetLostSession(reply: Reply) {
    if (errorsOf(reply).some((text) => text.startsWith("No conversation found"))) {
      change({ claude_session_id: undefined, claude_session_workspace: undefined });
    }
  }

  /** Resolves to the finished reply. Rejects, leaving the messages as they were, if the request was not delivered. */
  async function send(request: Request): Promise<Reply> {
    if (turn.peek()) throw new Error("The assistant is still answering.");
    const { title, messages, updated_at } = conversation.peek();
    const timestamp = Date.now();
    const imageDataUrls = request.images?.length ? request.images : undefined;
    const meetRecapUserPrompt = request.recapOf && true;
    const asked = {
      id: messageId(),
      role: "user",
      content: request.text,
      imageDataUrls,
      timestamp,
      meetRecapUserPrompt,
    };
    const mine: Turn = { reply: emptyReply(messageId(), timestamp) };
    batch(() => {
      turn.value = mine;
      change({
        title: title || titleFor(request),
        messages: [...messages, asked, mine.reply],
        updated_at: timestamp,
      });
    });

    try {
      const { done } = await launch(mine, request);
      void save();
      await done;
      setReply(mine, endReply(mine.reply, mine.stopped ? "Cancelled" : "No result received"));
      if (request.recapOf) setReply(mine, asRecap(mine.reply, request.recapOf));
      change({ updated_at: Date.now() });
    } catch (error) {
      change({ title, messages, updated_at });
      throw error;
    } finally {
      forgetLostSession(mine.reply);
      turn.value = undefined;
    }
    refreshVault();
    await save();
    return mine.reply;
  }

  async function stop() {
    const running = turn.peek();
    if (!running) return;
    running.stopped = true;
    if (!running.sessionId) return;
    await api.cancelChat(running.sessionId);
    running.end?.();
  }

  async function remove() {
    await enqueue(async () => {
      await api.deleteConversation(stored.id);
      removed = true;
    });
    await stop();
  }

  const isRunning = computed(() => turn.value !== undefined);
  return { id: stored.id, conversation, isRunning, saveError, send, stop, save, remove };
}
