import { useEffect } from "preact/hooks";
import * as api from "../api";
import { currentView } from "../app/navigation";
import { useAsync } from "../lib/hooks";
import { joinPath } from "../lib/paths";
import { Button, EmptyState, ListRow, Loaded, Notice, Page, Section } from "../ui";
import { exists } from "../vault/local";
import { JoinByLink } from "./JoinByLink";
import { joins } from "./joins";
import { MeetingCard, SettingsButton, TranscriptButton } from "./MeetingCard";
import "./meetings.css";
import { setup, useReadiness } from "./readiness";
import { writeRecap } from "./recap";
import { findMeeting, meetings, readStem, recall } from "./store";

/** Newest first. The folder is only made by the first recording. */
async function listTranscripts(recordings: string) {
  if (!recordings || !(await exists(recordings))) return [];
  const found = (await api.readDirectory(recordings))
    .filter(({ is_dir }) => is_dir)
    .map(({ name, path }) => ({ stem: name, path: joinPath(path, "transcript.txt"), ...readStem(name) }));
  const transcribed = await Promise.all(found.map(({ path }) => exists(path)));
  return found.filter((_, index) => transcribed[index]).sort((one, other) => other.began - one.began);
}

function Earlier({ transcripts }: { transcripts: Awaited<ReturnType<typeof listTranscripts>> }) {
  const hasRecent = meetings.value.length > 0 || joins.value.length > 0;
  const earlier = transcripts.filter(({ stem }) => !findMeeting(stem));
  if (earlier.length === 0) {
    return hasRecent ? null : (
      <EmptyState icon="video" title="No meetings yet">
        A recorded meeting is transcribed on this computer, and its summary goes into your vault.
      </EmptyState>
    );
  }

  function recap(stem: string, path: string) {
    recall(path);
    return writeRecap(stem);
  }

  return (
    <Section title="Earlier">
      {earlier.map(({ stem, path, details }) => (
        <ListRow key={stem} icon="video" title={details.meetingName} detail={details.dateLabel}>
          <Button onClick={() => recap(stem, path)}>Write recap</Button>
          <TranscriptButton title={details.meetingName} path={path} />
        </ListRow>
      ))}
    </Section>
  );
}

export function MeetingsView() {
  const { recordings } = setup.value;
  const missing = useReadiness().value?.missing ?? [];
  const transcripts = useAsync(() => listTranscripts(recordings), [recordings]);
  const shown = currentView.value === "meetings";
  useEffect(() => void (shown && transcripts.reload()), [shown]);

  return (
    <Page title="Meetings">
      {missing.length > 0 && (
        <Notice title="Before a meeting can be transcribed" actions={<SettingsButton />}>
          {missing.join(" ")}
        </Notice>
      )}
      <JoinByLink />
      {meetings.value.length > 0 && (
        <Section title="Recent">
          {meetings.value.map((meeting, index) => <MeetingCard key={index} {...meeting} />).reverse()}
        </Section>
      )}
      <Loaded state={transcripts}>{(loaded) => <Earlier transcripts={loaded} />}</Loaded>
    </Page>
  );
}
