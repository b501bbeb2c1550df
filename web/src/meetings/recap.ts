import * as api from "../api";
import { createChat, errorsOf } from "../chat/chat";
import { summaryOf } from "../chat/reply";
import { runTurn } from "../chat/store";
import { errorText } from "../lib/errors";
import { createQueue } from "../lib/queue";
import { showError, showToast } from "../ui";
import { refreshVault, vault } from "../vault/store";
import instructions from "./recap.md?raw";
import { canRecap, findMeeting, update, type Recap } from "./store";
import { saveSummary } from "./summary";

/** One at a time, or two meetings of one name could pick the same file. */
const enqueueSave = createQueue();

function change(stem: string, patch: Partial<Recap>) {
  const meeting = findMeeting(stem)!;
  update(meeting, { recap: { state: "running", ...meeting.recap, ...patch } });
}

/** In a conversation of its own: the one that is shown may be busy, and may later run with auto-approve. */
async function ask(stem: string, details: api.PendingRecap, transcriptPath: string) {
  void api.logMeetRecap(`Asking for the recap of ${transcriptPath}`);
  const transcript = await api.readFile(transcriptPath);
  const text = `${instructions}\nMeeting: ${details.meetingName}\nDate: ${details.dateLabel}\n\n${transcript}`;
  const chat = createChat();
  const reply = await runTurn(chat, { text, recapOf: { ...details, transcriptPath } });
  const summary = summaryOf(reply) || undefined;
  change(stem, { chatId: chat.id, summary });
  if (!summary) throw new Error(errorsOf(reply).join("\n") || "The assistant gave no whole answer.");
  void api.logMeetRecap("The recap has arrived");
  return summary;
}

async function save(details: api.PendingRecap, summary: string) {
  const open = vault.peek();
  if (!open) throw new Error("Open a vault first.");
  void api.logMeetSummary(`Saving into the ${open.kind} vault`);
  const entry = await saveSummary(open, details, summary);
  void api.logMeetSummary(`Saved as ${entry.name}`);
  refreshVault();
  return { workspace: open.workspace, entry };
}

/** Has the assistant write a transcribed meeting's recap, and saves it. Never rejects: see the meeting's `recap`. */
export async function writeRecap(stem: string) {
  const { details, transcription, recap } = findMeeting(stem)!;
  if (!canRecap(transcription) || recap?.state === "running") return;
  change(stem, { state: "running", error: undefined });
  try {
    const summary = recap?.summary ?? (await ask(stem, details, transcription.path));
    change(stem, { state: "saved", saved: await enqueueSave(() => save(details, summary)) });
    showToast(`The summary of “${details.meetingName}” is in your vault.`);
  } catch (error) {
    change(stem, { state: "failed", error: errorText(error) });
    void api.logMeetRecap(`❌ ${errorText(error)}`);
    showError(error, `The recap of “${details.meetingName}” failed (try again under Meetings)`);
  }
}
