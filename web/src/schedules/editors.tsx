import type { VNode } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import * as api from "../api";
import { errorText } from "../lib/errors";
import { Button, editorDraft, EditorPage, lazy, Notice, Section, TextField } from "../ui";
import { explainStartFailure, outputOf } from "./output";
import { Outcome, OutputBox } from "./runs";
import { createSchedule } from "./store";
import { defaultTiming, translate } from "./timing";
import { TimingPicker } from "./TimingPicker";

const CodeEditor = lazy(async () => (await import("../editor/CodeEditor")).CodeEditor);

const blank = { name: "", description: "", timing: defaultTiming, script: "#!/bin/bash\n" };

export const scheduleDraft = editorDraft<undefined, typeof blank>("schedule");
export const scriptDraft = editorDraft<Omit<ScriptEditorProps, "onClose">, { script: string }>("script");

function TestResult({ run, error }: { run?: api.ScheduleRun; error?: string }) {
  const element = useRef<HTMLDivElement>(null);
  useEffect(() => element.current?.scrollIntoView({ block: "nearest" }), []);
  return (
    <div ref={element} class="schedules-test">
      {run ? (
        <Section title="Test result" actions={<Outcome {...run} />}>
          <OutputBox label="Test output" output={outputOf(run)} />
        </Section>
      ) : (
        <Notice tone="error" title="The script could not be tested">
          {explainStartFailure(error ?? "")}
        </Notice>
      )}
    </div>
  );
}

function ScriptField({ value, onChange }: { value: string; onChange: (script: string) => void }) {
  // Kept as an element, so that typing does not draw a long output again.
  const [result, setResult] = useState<VNode>();

  async function test() {
    setResult(undefined);
    await api.testScheduleScript(value).then(
      (run) => setResult(<TestResult run={run} />),
      (failure) => setResult(<TestResult error={errorText(failure)} />),
    );
  }

  return (
    <>
      <section class="section">
        <header class="row">
          <div class="grow">
            <h2>Script</h2>
            <p class="muted">
              A first line such as <span class="mono">#!/bin/bash</span> says what runs it. Without that line it is
              PowerShell.
            </p>
          </div>
          <Button icon="play" title="Really runs the script, once, without saving it" onClick={test}>
            Test
          </Button>
        </header>
        <CodeEditor label="Script" value={value} onChange={onChange} />
      </section>
      {result}
    </>
  );
}

export function NewSchedule({ onCreated, onClose }: { onCreated: (id: string) => void; onClose: () => void }) {
  const { fields, edit, changed } = scheduleDraft.useFields(undefined, blank);
  const { name, description, timing, script } = fields;
  const { cron = "", wording = "" } = translate(timing);

  async function create() {
    const { id } = await createSchedule({
      name: name.trim(),
      description: description.trim(),
      scriptContent: script,
      cronExpression: cron,
      humanReadable: wording,
    });
    onCreated(id);
  }

  return (
    <EditorPage
      title="New schedule"
      description="The script can be edited later; the name and the timing cannot."
      changed={changed}
      save={{ run: create, disabled: !name.trim() || !cron || !script.trim() }}
      onClose={onClose}
    >
      <Section>
        <div class="schedules-identity">
          <TextField label="Name" value={name} onChange={(name) => edit({ name })} />
          <TextField
            label="Description"
            placeholder="Optional"
            value={description}
            onChange={(description) => edit({ description })}
          />
        </div>
        <TimingPicker value={timing} onChange={(timing) => edit({ timing })} />
      </Section>
      <ScriptField value={script} onChange={(script) => edit({ script })} />
    </EditorPage>
  );
}

interface ScriptEditorProps {
  schedule: api.Schedule;
  saved: string;
  onClose: () => void;
}

export function ScriptEditor({ schedule, saved, onClose }: ScriptEditorProps) {
  const { fields, edit, changed } = scriptDraft.useFields({ schedule, saved }, { script: saved });
  const { script } = fields;
  return (
    <EditorPage
      title={schedule.name}
      description="Changes take effect at the next run."
      changed={changed}
      save={{ run: () => api.updateScheduleScript(schedule.id, script), disabled: !script.trim() }}
      onClose={onClose}
    >
      <ScriptField value={script} onChange={(script) => edit({ script })} />
    </EditorPage>
  );
}
