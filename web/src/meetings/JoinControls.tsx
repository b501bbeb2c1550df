import type { AgendaEvent } from "../calendar/agenda";
import { Badge, Button, type Tone } from "../ui";
import { eventTarget, isLive, isMeetLink, latestJoin, requestJoin, type Join } from "./joins";
import { setup } from "./readiness";

const phases: Record<Join["phase"], { tone: Tone; label: string; myself?: string }> = {
  starting: { tone: "info", label: "Starting the browser" },
  waiting: { tone: "warning", label: "Waiting to be let in", myself: "Join in the browser" },
  in_call: { tone: "success", label: "Notetaker in the call", myself: "You are in the call" },
  denied: { tone: "error", label: "Not let in" },
  lobby_timeout: { tone: "error", label: "Gave up waiting" },
  page_lost: { tone: "error", label: "Meeting page lost" },
  failed: { tone: "error", label: "Could not join" },
  left: { tone: "info", label: "Left the call" },
  ended: { tone: "info", label: "Ended" },
};

export function JoinBadge({ phase, role }: Join) {
  const { tone, label, myself = label } = phases[phase];
  return <Badge tone={tone}>{role === "myself" ? myself : label}</Badge>;
}

export const howItRecords =
  "The notetaker’s browser is muted: Kvaro records what this computer plays and hears, so attend the meeting here. " +
  "Closing Kvaro’s window leaves the meeting.";

export const RecordingNote = () => (
  <>
    {howItRecords} {!setup.value.recordings && "Without a recordings folder, nothing is recorded."}
  </>
);

export const myselfHint = "Opens Google Meet in a browser that keeps your sign-in, and records without a notetaker";

export function EventBadge({ event }: { event: AgendaEvent }) {
  const join = latestJoin(event.id);
  return join ? <JoinBadge {...join} /> : null;
}

/** Nothing for an event without a Meet or Teams link, or while Kvaro is in its meeting. */
export function NotetakerButton({ event }: { event: AgendaEvent }) {
  const target = eventTarget(event);
  const join = latestJoin(event.id);
  if (!target || (join && isLive(join))) return null;
  return (
    <Button aria-label={`Send notetaker to ${event.title}`} onClick={() => requestJoin(target, "notetaker")}>
      Send notetaker
    </Button>
  );
}

export function EventJoin({ event }: { event: AgendaEvent }) {
  const target = eventTarget(event);
  const join = latestJoin(event.id);
  const attending = join?.role === "myself" && isLive(join);
  return (
    <div class="stack">
      <div class="calendar-record row">
        <NotetakerButton event={event} />
        {target && isMeetLink(target.url) && !attending && (
          <Button title={myselfHint} onClick={() => requestJoin(target, "myself")}>
            Join as myself
          </Button>
        )}
        <EventBadge event={event} />
      </div>
      <small class="muted">
        <RecordingNote />
      </small>
    </div>
  );
}
