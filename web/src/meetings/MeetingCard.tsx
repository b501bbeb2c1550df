import * as api from "../api";
import { currentView, openSettings } from "../app/navigation";
import { openChat } from "../chat/store";
import { openFile } from "../editor/store";
import { errorText } from "../lib/errors";
import { Badge, Button, Dialog, ListRow, Notice, Progress, showOverlay } from "../ui";
import { vault } from "../vault/store";
import { writeRecap } from "./recap";
import { skipAdvice } from "./service";
import { canRecap, type Meeting, type Recap, type Transcription } from "./store";

const phases = { system: "Transcribing the other people", mic: "Transcribing your microphone" };
// A track may be missing, or end where its device went away.
const unrecorded = {
  system: "Not all that this computer played was recorded",
  mic: "Not all that your microphone heard was recorded",
};

export const SettingsButton = () => <Button onClick={() => openSettings("meetings")}>Meeting settings</Button>;

export function TranscriptButton({ title, path }: { title: string; path: string }) {
  async function open() {
    const text = await api.readFile(path);
    void showOverlay((close) => (
      <Dialog wide title={title} onClose={close}>
        <small class="muted selectable">{path}</small>
        <pre class="meetings-transcript" tabIndex={0} aria-label="Transcript text">
          {text}
        </pre>
      </Dialog>
    ));
  }
  return <Button onClick={open}>Transcript</Button>;
}

function TranscriptionState({ of }: { of: Transcription }) {
  const notice = (tone: "warning" | "error", title: string, text: string) => (
    <Notice tone={tone} title={title} actions={<SettingsButton />}>
      {errorText(text)}
    </Notice>
  );
  switch (of.state) {
    case "running":
      return (
        <>
          <Progress label={phases[of.phase]} detail={`Step ${of.phase === "system" ? 1 : 2} of 2`} />
          {of.unwatched && (
            <Notice tone="warning" title="The transcriber could not be watched">
              {errorText(of.unwatched)} If it hangs, it is ended at ten times the recording’s length.
            </Notice>
          )}
        </>
      );
    case "skipped":
      return notice("warning", "Recorded, but not transcribed", skipAdvice());
    case "failed":
      return notice("error", "The transcription failed", of.error);
    case "done":
      return (
        <>
          {Object.entries(of.failedTracks ?? {}).map(([track, why]) => (
            <Notice key={track} tone="warning" title={unrecorded[track as api.Track]}>
              {errorText(why)}
            </Notice>
          ))}
          {of.empty && (
            <Notice title="No speech was heard">The transcript holds no words, so no recap is written.</Notice>
          )}
          {of.exportError && notice("warning", "The transcript was saved, but not exported", of.exportError)}
        </>
      );
  }
}

function RecapState({ stem, recap }: { stem: string; recap: Recap }) {
  if (recap.state === "saved") return null;
  if (recap.state === "running") return <Progress label="Writing the recap" />;
  const title = recap.summary ? "The summary could not be saved" : "The recap failed";
  return (
    <Notice tone="error" title={title} actions={<Button onClick={() => writeRecap(stem)}>Try again</Button>}>
      {recap.error}
    </Notice>
  );
}

async function inNotes(open: () => unknown) {
  await open();
  currentView.value = "notes";
}

function RecapButtons({ chatId, saved }: Recap) {
  return (
    <>
      {chatId && <Button onClick={() => inNotes(() => openChat(chatId))}>Conversation</Button>}
      {saved &&
        (saved.workspace === vault.value?.workspace ? (
          <Button onClick={() => inNotes(() => openFile(saved.entry))}>Summary</Button>
        ) : (
          <Badge>Summary in another vault</Badge>
        ))}
    </>
  );
}

export function MeetingCard({ stem, details, transcription, recap }: Meeting) {
  return (
    <article class="meetings-card" aria-label={details.meetingName}>
      <ListRow icon="video" title={details.meetingName} detail={details.dateLabel}>
        {recap && <RecapButtons {...recap} />}
        {transcription.state === "done" && (
          <>
            {!recap && canRecap(transcription) && <Button onClick={() => writeRecap(stem!)}>Write recap</Button>}
            <TranscriptButton title={details.meetingName} path={transcription.path} />
          </>
        )}
      </ListRow>
      <TranscriptionState of={transcription} />
      {recap && <RecapState stem={stem!} recap={recap} />}
    </article>
  );
}
