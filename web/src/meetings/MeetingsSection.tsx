import { useRef } from "preact/hooks";
import { updateSettings } from "../settings/store";
import { useTextSetting } from "../settings/useTextSetting";
import { Button, FolderField, Loaded, Notice, Section } from "../ui";
import { ExportSettings } from "./ExportSettings";
import "./meeting-settings.css";
import { NotetakerSettings } from "./NotetakerSettings";
import { setup, useReadiness, type Readiness } from "./readiness";
import { TranscriptionSettings } from "./TranscriptionSettings";

/** Always two lines, so that the fields below stay where they are as the steps get done. */
function Summary({ missing }: Readiness) {
  if (missing.length === 0) {
    return (
      <Notice tone="success" title="Meetings are ready to be transcribed">
        Join one from the Calendar, or by its link.
      </Notice>
    );
  }
  const steps = missing.length === 1 ? "One step" : `${missing.length} steps`;
  const turnOn = <Button onClick={() => updateSettings({ transcript_prep_storage: "local" })}>Turn on</Button>;
  return (
    <Notice tone="warning" title={`${steps} left before transcription works`} actions={!setup.value.enabled && turnOn}>
      Next: {missing[0]}
    </Notice>
  );
}

export function MeetingsSection() {
  const readiness = useReadiness();
  const recordings = useTextSetting("meeting_storage_path", "meeting_recordings_path");
  const summary = <Loaded state={readiness}>{(loaded) => <Summary {...loaded} />}</Loaded>;

  // The first answer adds rows, which would push the fields from under the pointer.
  const answered = useRef(false);
  answered.current ||= !readiness.loading;
  if (!answered.current) return summary;

  return (
    <>
      {summary}
      <Section title="Recording">
        <FolderField
          label="Recordings folder"
          placeholder="None: meetings are not recorded"
          hint="Each meeting gets a folder in here, with its audio and its transcript."
          {...recordings}
        />
      </Section>
      <NotetakerSettings />
      <TranscriptionSettings readiness={readiness.value} />
      <ExportSettings />
    </>
  );
}
