import type { VNode } from "preact";
import { useState } from "preact/hooks";
import * as api from "../api";
import { currentView } from "../app/navigation";
import { useAsync } from "../lib/hooks";
import { Badge, Button, confirm, EmptyState, ListRow, Loaded, Menu, Notice, Page, Section, Switch } from "../ui";
import { NewSchedule, scheduleDraft, scriptDraft, ScriptEditor } from "./editors";
import { History, LiveOutput } from "./runs";
import "./schedules.css";
import { deleteSchedule, isRunning, reloadSchedules, runNow, schedules, toggleSchedule } from "./store";
import { describeTiming } from "./timing";

interface ScheduleProps {
  schedule: api.Schedule;
  onEdit: () => Promise<void>;
}

async function confirmDelete({ id, name }: api.Schedule) {
  const message = "Its script and its history go too. This cannot be undone.";
  if (await confirm({ title: `Delete “${name}”?`, message, action: "Delete", danger: true })) await deleteSchedule(id);
}

function Controls({ schedule, onEdit }: ScheduleProps) {
  const { id, name, enabled } = schedule;
  return (
    <>
      <Switch label={`Enable ${name}`} hideLabel value={enabled} onChange={(value) => toggleSchedule(id, value)} />
      <Menu
        label={`Actions for ${name}`}
        items={[
          { label: "Edit script", icon: "edit", run: onEdit },
          { label: "Delete", icon: "trash", danger: true, run: () => confirmDelete(schedule) },
        ]}
      />
    </>
  );
}

/** A schedule that is switched off is not running either, but by choice. */
const whyNotRunning = ({ enabled, whyNotRunning }: api.Schedule) => (enabled ? whyNotRunning : undefined);

/** Worded again where we can, so that its time is written as the desktop writes every other. */
const timingOf = ({ cronExpression, humanReadable }: api.Schedule) => describeTiming(cronExpression) ?? humanReadable;

function ScheduleRow({ onOpen, ...props }: ScheduleProps & { onOpen: () => void }) {
  const { id, name, description } = props.schedule;
  const humanReadable = timingOf(props.schedule);
  return (
    <ListRow
      icon="clock"
      title={name}
      detail={[humanReadable, description].filter(Boolean).join(" · ")}
      onClick={onOpen}
    >
      {isRunning(id) && <Badge>Running</Badge>}
      {whyNotRunning(props.schedule) && <Badge tone="warning">Not running</Badge>}
      <Controls {...props} />
    </ListRow>
  );
}

function state(schedule: api.Schedule) {
  if (whyNotRunning(schedule)) return "Not running";
  return schedule.enabled ? "On, even while Kvaro is closed" : "Switched off";
}

function SchedulePage({ onBack, ...props }: ScheduleProps & { onBack: () => void }) {
  const { id, name, description } = props.schedule;
  const humanReadable = timingOf(props.schedule);
  const problem = whyNotRunning(props.schedule);
  const back = (
    <Button variant="quiet" icon="chevron-left" onClick={onBack}>
      All schedules
    </Button>
  );
  return (
    <Page title={name} description={description} actions={back}>
      <Section>
        <ListRow icon="clock" title={humanReadable} detail={state(props.schedule)}>
          <Controls {...props} />
        </ListRow>
        {/* In full, since it says what to do. */}
        {problem && (
          <Notice
            tone="warning"
            actions={
              <Button icon="refresh" onClick={() => toggleSchedule(id, true)}>
                Repair
              </Button>
            }
          >
            {problem}
          </Notice>
        )}
        <div class="row">
          <Button variant="primary" icon="play" busy={isRunning(id)} onClick={() => runNow(id)}>
            Run now
          </Button>
          <Button icon="edit" onClick={props.onEdit}>
            Edit script
          </Button>
        </div>
      </Section>
      <LiveOutput scheduleId={id} />
      <History scheduleId={id} />
    </Page>
  );
}

export function SchedulesView() {
  const [openId, setOpenId] = useState<string>();
  const close = (): void => setEditor(undefined);
  const newSchedule = () => <NewSchedule onCreated={setOpenId} onClose={close} />;
  const [editor, setEditor] = useState<VNode | undefined>(
    () =>
      scheduleDraft.resume(newSchedule) ??
      scriptDraft.resume((subject) => <ScriptEditor {...subject} onClose={close} />),
  );
  const shown = currentView.value === "schedules";
  const loading = useAsync(async () => shown && reloadSchedules(), [shown]);
  if (editor) return editor;

  async function edit(schedule: api.Schedule) {
    setEditor(<ScriptEditor schedule={schedule} saved={await api.getScheduleScript(schedule.id)} onClose={close} />);
  }

  const open = schedules.value.find(({ id }) => id === openId);
  if (open) return <SchedulePage schedule={open} onEdit={() => edit(open)} onBack={() => setOpenId(undefined)} />;

  const add = (
    <Button variant="primary" icon="plus" onClick={() => setEditor(newSchedule())}>
      New schedule
    </Button>
  );
  return (
    <Page title="Schedules" description="Scripts that run on time, even while Kvaro is closed." actions={add}>
      <Loaded state={loading}>
        {() =>
          schedules.value.length === 0 ? (
            <EmptyState icon="clock" title="No schedules yet">
              Back up your notes each night, or fetch a report every Monday.
            </EmptyState>
          ) : (
            <Section>
              {schedules.value.map((schedule) => (
                <ScheduleRow
                  key={schedule.id}
                  schedule={schedule}
                  onOpen={() => setOpenId(schedule.id)}
                  onEdit={() => edit(schedule)}
                />
              ))}
            </Section>
          )
        }
      </Loaded>
    </Page>
  );
}
