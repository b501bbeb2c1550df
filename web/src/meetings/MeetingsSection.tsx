import { updateSettings } from "../settings/store";
import { useTextSetting } from "../settings/useTextSetting";
import { Button, FolderField, Loaded, Notice, Section } from "../ui";
import { ExportSettings } from "./ExportSettings";
import "./meeting-settings.css";
import { NotetakerSettings } from "./NotetakerSettings";
import { setup, useReadiness, type Readiness } from "./readiness";
import { TranscriptionSettings } from "./TranscriptionSettings";

function Summary({ missing }: Readiness) {
  if (missing.length === 0) return <Notice tone="success">Meetings are ready to be transcribed.</Notice>;
  const turnOn = <Button onClick={() => updateSettings({ transcript_prep_storage: "local" })}>Turn on</Button>;
  return (
    <Notice tone="warning" title="Before a meeting can be transcribed" actions={!setup.value.enabled && turnOn}>
      <ul class="meeting-settings-missing">
        {missing.map((step) => (
          <li key={step}>{step}</li>
        ))}
      </ul>
    </Notice>
  );
}

export function MeetingsSection() {
  const readiness = useReadiness();
  const recordings = useTextSetting("meeting_storage_path", "meeting_recordings_path");
  return (
    <>
      <Loaded state={readiness}>{(loaded) => <Summary {...loaded} />}</Loaded>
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
