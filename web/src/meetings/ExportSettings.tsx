import * as api from "../api";
import { openSettings } from "../app/navigation";
import { chooseDriveFolder } from "../drive/chooseFolder";
import { isLinked } from "../dropbox/account";
import { chooseDropboxFolder } from "../dropbox/open";
import { activeAccount } from "../google/accounts";
import { settings, updateSettings } from "../settings/store";
import { Button, Notice, Section } from "../ui";
import { cloudDestination, parseDestination, type Destination } from "./destination";
import { Caption } from "./Requirement";

const names = { local: "A folder on this computer", gdrive: "Google Drive", dropbox: "Dropbox" };

const save = (setting?: string) => updateSettings({ meeting_transcript_export_path: setting });

async function chooseLocal() {
  const folder = await api.pickFolder("Folder for transcripts");
  if (folder !== null) await save(folder);
}

const chooseDrive = () => chooseDriveFolder((id, path) => save(cloudDestination("gdrive", path, id)));

const chooseDropbox = () =>
  chooseDropboxFolder("Use this folder", (path) => save(cloudDestination("dropbox", path, path.toLowerCase() || "/")));

function SignInWarning({ kind }: Destination) {
  if (kind === "local" || (kind === "gdrive" ? activeAccount.value : isLinked.value)) return null;
  const connect = () => openSettings(kind === "gdrive" ? "google" : "dropbox");
  return (
    <Notice tone="warning" actions={<Button onClick={connect}>Connect</Button>}>
      {names[kind]} is not connected, so no copies are made.
    </Notice>
  );
}

export function ExportSettings() {
  const destination = parseDestination(settings.value?.meeting_transcript_export_path);
  return (
    <Section title="Export" description="A copy of each transcript can go to a second place.">
      <div class="stack">
        {destination ? (
          <div class="row">
            <Caption title={names[destination.kind]}>{destination.path}</Caption>
            <Button onClick={() => save()}>Stop exporting</Button>
          </div>
        ) : (
          <Caption title="No export">Transcripts stay beside their recordings.</Caption>
        )}
        {destination && <SignInWarning {...destination} />}
        <div class="meeting-settings-destinations row">
          <Button icon="folder" onClick={chooseLocal}>
            Local folder…
          </Button>
          <Button icon="cloud" onClick={chooseDrive}>
            Drive folder…
          </Button>
          <Button icon="cloud" onClick={chooseDropbox}>
            Dropbox folder…
          </Button>
        </div>
      </div>
    </Section>
  );
}
