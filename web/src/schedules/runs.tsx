import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import * as api from "../api";
import { currentView } from "../app/navigation";
import { useAsync, useEvent } from "../lib/hooks";
import { formatDateTime, formatDuration } from "../lib/time";
import { Badge, Button, IconButton, ListRow, Loaded, Notice, Section } from "../ui";
import { explainStartFailure, outputOf, type Line, type Output } from "./output";
import { forgetRun, liveRuns } from "./store";

const pageSize = 10;
const historyPollMs = 15_000;

export function Outcome({
  status,
  exitCode,
  stderr,
  stoppedByQuit,
}: Pick<api.ScheduleRun, "status" | "exitCode"> & { stderr?: string; stoppedByQuit?: boolean }) {
  if (status === "success") return <Badge tone="success">Succeeded</Badge>;
  if (exitCode === -1 && (stoppedByQuit || stderr?.endsWith(api.stoppedByQuit)))
    return <Badge tone="warning">Stopped by Quit</Badge>;
  return <Badge tone="error">{exitCode === -1 ? "Failed" : `Failed with exit code ${exitCode}`}</Badge>;
}

/** Follows the end, unless the user has scrolled away from it. */
export function OutputBox({ label, output, empty = "No output." }: { label: string; output: Output; empty?: string }) {
  const box = useRef<HTMLDivElement>(null);
  const following = useRef(true);
  useLayoutEffect(() => {
    if (following.current) box.current!.scrollTop = box.current!.scrollHeight;
  }, [output.head.length + output.omitted + output.lines.length, currentView.value]);

  function scrolled() {
    const { scrollHeight, scrollTop, clientHeight } = box.current!;
    following.current = scrollHeight - scrollTop - clientHeight < 8;
  }

  return (
    <div
      ref={box}
      class="schedules-output mono selectable"
      role="log"
      aria-label={label}
      tabIndex={0}
      onScroll={scrolled}
    >
      {output.head.length + output.lines.length === 0 && <div class="muted">{empty}</div>}
      <Lines lines={output.head} />
      {output.omitted > 0 && <div class="muted">Lines not shown: {output.omitted}</div>}
      <Lines lines={output.lines} />
    </div>
  );
}

/** Each run of lines of one stream as one element: a run that writes without pause redraws a few, not hundreds. */
function Lines({ lines }: { lines: Line[] }) {
  const runs: { stream: Line["stream"]; texts: string[] }[] = [];
  lines.forEach(({ stream, text }) => {
    const last = runs.at(-1);
    if (last?.stream === stream) last.texts.push(text);
    else runs.push({ stream, texts: [text] });
  });
  // Keyed by place, not by line: as the last lines move on, their elements take the new text instead of being made
  // anew each time, which the page's process is slow to give back.
  return (
    <>
      {runs.map(({ stream, texts }, index) => (
        <div key={index} class={`schedules-${stream}`}>
          {texts.join("\n")}
        </div>
      ))}
    </>
  );
}

export function LiveOutput({ scheduleId }: { scheduleId: string }) {
  const run = liveRuns.value[scheduleId];
  if (!run) return null;
  const { output, end } = run;
  const dismiss = <IconButton icon="close" label="Hide the output" onClick={() => forgetRun(scheduleId)} />;

  if (end?.error) {
    return (
      <Notice tone="error" title="The script could not be started" actions={dismiss}>
        {explainStartFailure(end.error)}
      </Notice>
    );
  }
  const state = end ? [<Outcome {...end} />, dismiss] : <Badge>Running</Badge>;
  return (
    <Section title="Output" actions={state}>
      {end?.recordError && (
        <Notice tone="warning" title="This run is missing from the history">
          {end.recordError}
        </Notice>
      )}
      <OutputBox label="Live output" output={output} empty={end ? undefined : "Waiting for output…"} />
    </Section>
  );
}

/**
 * Its output is read only while it is open: the list is asked for often, and each record may hold 2 MiB. The record
 * is the schedule's by where it lies, whatever it says of itself.
 */
function PastRun({ scheduleId, run }: { scheduleId: string; run: api.ScheduleRunSummary }) {
  const [open, setOpen] = useState(false);
  const ms = Date.parse(run.endedAt) - Date.parse(run.startedAt);
  return (
    <>
      <ListRow
        icon={open ? "chevron-down" : "chevron-right"}
        title={formatDateTime(run.startedAt)}
        detail={ms > 1000 ? `Took ${formatDuration(ms)}` : "Took a second or less"}
        onClick={() => setOpen(!open)}
      >
        <Outcome {...run} />
      </ListRow>
      {open && <RecordedOutput scheduleId={scheduleId} runId={run.id} />}
    </>
  );
}

function RecordedOutput({ scheduleId, runId }: { scheduleId: string; runId: string }) {
  const record = useAsync(
    (signal) => api.getScheduleRun(scheduleId, runId, signal).then(outputOf),
    [scheduleId, runId],
  );
  return <Loaded state={record}>{(output) => <OutputBox label="Recorded output" output={output} />}</Loaded>;
}

export function History({ scheduleId }: { scheduleId: string }) {
  const [limit, setLimit] = useState(pageSize);
  const runs = useAsync((signal) => api.listScheduleRuns(scheduleId, limit + 1, signal), [scheduleId]);
  const shown = currentView.value === "schedules";

  useEvent("schedule_run_done", (end) => end.scheduleId === scheduleId && runs.reload());
  // Scheduled runs happen outside Kvaro and announce nothing.
  useEffect(() => {
    if (!shown) return;
    if (!runs.loading) runs.reload();
    const timer = setInterval(() => document.hidden || runs.reload(), historyPollMs);
    return () => clearInterval(timer);
  }, [shown]);

  function showOlder() {
    setLimit(limit * 2);
    runs.reload();
  }

  return (
    <Loaded state={runs}>
      {(found) => (
        <div class="schedules-history">
          <Section
            title="History"
            actions={<IconButton icon="refresh" label="Refresh history" onClick={runs.reload} />}
          >
            {found.length === 0 && <p class="muted">No runs yet.</p>}
            {found.slice(0, limit).map((run) => (
              <PastRun key={run.id} scheduleId={scheduleId} run={run} />
            ))}
            {found.length > limit && (
              <div>
                <Button onClick={showOlder}>Show older runs</Button>
              </div>
            )}
          </Section>
        </div>
      )}
    </Loaded>
  );
}
