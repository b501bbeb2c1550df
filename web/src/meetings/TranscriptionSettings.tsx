import * as api from "../api";
import { updateSettings } from "../settings/store";
import { useTextSetting } from "../settings/useTextSetting";
import { Button, FolderField, Notice, Progress, Section, Select, Switch } from "../ui";
import * as installs from "./installs";
import { recheck, setup, type Readiness } from "./readiness";
import { Caption, Requirement } from "./Requirement";

const sizes = [
  { value: "tiny", label: "Tiny (75 MB)" },
  { value: "base", label: "Base (142 MB)" },
  { value: "small", label: "Small (466 MB)" },
  { value: "medium", label: "Medium (1.5 GB)" },
  { value: "large", label: "Large (2.9 GB)" },
];

function Model(props: { title: string; status?: api.WhisperModelStatus; install: installs.Install }) {
  const { title, status, install } = props;
  // One at a time, since cancelling one would cancel both.
  const busy = installs.modelInstall.step.value ?? installs.speakerModelInstall.step.value;
  return (
    <Requirement
      title={title}
      detail={status?.expectedPath ?? (setup.value.folder ? "Not checked yet." : "Choose a model folder first.")}
      found={status?.found}
      install={install}
      action="Download"
      disabled={!status || Boolean(busy)}
      onCancel={api.cancelModelDownload}
    />
  );
}

function InstallByHand() {
  return (
    <Notice title="This copy of Kvaro has no transcriber to download">
      Put whisper.cpp’s <span class="mono">whisper-cli</span> in a folder on your PATH, then choose “Check again”. In
      Kvaro’s source, <span class="mono">scripts/build-whisper FOLDER</span> builds it for you.
    </Notice>
  );
}

function SetupScript() {
  const { recordings } = setup.value;
  const waiting = installs.isAwaitingScript();
  return (
    <div class="stack">
      <div class="row">
        <Caption title="Set-up script">
          Downloads both small models in a terminal, into the recordings folder, and makes that the model folder.
          {!recordings && " Choose a recordings folder first."}
        </Caption>
        {waiting ? (
          <Button onClick={installs.stopAwaitingScript}>Stop waiting</Button>
        ) : (
          <Button icon="terminal" disabled={!recordings} onClick={installs.runSetupScript}>
            Run script
          </Button>
        )}
      </div>
      {waiting && <Progress label="Waiting for the script's models" />}
    </div>
  );
}

/** Without `readiness` the fields still work, so that a setting that fails the check can be put right. */
export function TranscriptionSettings({ readiness }: { readiness?: Readiness }) {
  const { size, speakerTurns } = setup.value;
  const folder = useTextSetting("transcript_model_path");
  return (
    <Section
      title="Transcription"
      description="Runs on this computer. No audio leaves it."
      actions={
        <Button icon="refresh" onClick={recheck}>
          Check again
        </Button>
      }
    >
      {readiness && (
        <Requirement
          title="Transcriber"
          detail={readiness.transcriber.path ?? "whisper-cli turns speech into text."}
          found={readiness.transcriber.found}
          install={readiness.transcriber.installable ? installs.transcriberInstall : undefined}
          action="Install"
          advice={<InstallByHand />}
        />
      )}
      <FolderField label="Model folder" placeholder="Where the models are kept" {...folder} />
      <Select
        label="Model size"
        hint="A larger model makes fewer mistakes, and takes longer."
        options={sizes}
        value={size}
        onChange={(value) =>
          updateSettings({ transcript_model_size: value, meet_system_tinydiarize: speakerTurns && value === "small" })
        }
      />
      {readiness && <Model title="Speech model" status={readiness.model} install={installs.modelInstall} />}
      <Switch
        label="Label speakers on Meet playback"
        hint="Marks where the speaker changes. Needs a model of its own, and the size Small."
        value={speakerTurns}
        disabled={size !== "small"}
        onChange={(value) => updateSettings({ meet_system_tinydiarize: value })}
      />
      {readiness && (speakerTurns || installs.speakerModelInstall.step.value) && (
        <Model title="Speaker model" status={readiness.speakerModel} install={installs.speakerModelInstall} />
      )}
      <SetupScript />
    </Section>
  );
}
