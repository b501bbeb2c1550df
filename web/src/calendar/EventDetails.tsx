import type { ComponentChildren } from "preact";
import * as api from "../api";
import { withAccountToken } from "../google/accounts";
import { useAsync } from "../lib/hooks";
import { EventJoin } from "../meetings/JoinControls";
import { Badge, Button, Dialog, Icon, IconButton, Loaded, Markdown, type IconName, type Tone } from "../ui";
import { calendarName, describeTime, type AgendaEvent, type Calendar } from "./agenda";
import { entryPoints, joinUrl, meetingLink } from "./links";
import { describeRecurrence } from "./recurrence";

const awaiting = { status: "needsAction", label: "Awaiting", tone: "info" } as const;
const answers: { status: string; label: string; tone: Tone }[] = [
  { status: "accepted", label: "Accepted", tone: "success" },
  { status: "tentative", label: "Maybe", tone: "warning" },
  { status: "declined", label: "Declined", tone: "error" },
  awaiting,
];

const answerOf = (guest: api.CalendarAttendee) =>
  answers.find(({ status }) => status === guest.response_status) ?? awaiting;
const nameOf = (guest: api.CalendarAttendee) => guest.display_name || guest.email || "Guest";

const Fact = ({ icon, children }: { icon: IconName; children: ComponentChildren }) => (
  <div class="calendar-fact">
    <Icon name={icon} />
    <div class="grow selectable">{children}</div>
  </div>
);

function Recurrence({ calendar, seriesId }: { calendar: Calendar; seriesId: string }) {
  const lines = useAsync(() =>
    withAccountToken(calendar.accountId, (token) => api.getEventRecurrence(token, calendar.id, seriesId)),
  );
  return <Loaded state={lines}>{describeRecurrence}</Loaded>;
}

function Guests({ guests }: { guests: api.CalendarAttendee[] }) {
  const tally = answers.flatMap((answer) => {
    const count = guests.filter((guest) => answerOf(guest) === answer).length;
    return count ? `${count} ${answer.label.toLowerCase()}` : [];
  });
  return (
    <>
      {guests.length === 1 ? "1 guest" : `${guests.length} guests`} <small class="muted">({tally.join(", ")})</small>
      {guests.map((guest) => (
        <div class="calendar-guest row">
          <span class="grow truncate" title={guest.email ?? undefined}>
            {nameOf(guest)}{" "}
            <small class="muted">
              {[guest.is_self && "you", guest.organizer && "organiser", guest.optional && "optional"]
                .filter(Boolean)
                .join(", ")}
            </small>
          </span>
          <Badge tone={answerOf(guest).tone}>{answerOf(guest).label}</Badge>
        </div>
      ))}
    </>
  );
}

interface EventDetailsProps {
  event: AgendaEvent;
  onDelete: () => unknown;
  onClose: () => void;
}

export function EventDetails({ event, onDelete, onClose }: EventDetailsProps) {
  const { calendar, organizer, html_link } = event;
  const url = joinUrl(event);
  return (
    <Dialog
      title={event.title}
      onClose={onClose}
      aside={
        <>
          <IconButton icon="trash" label="Delete event" onClick={onDelete} />
          {html_link && (
            <IconButton icon="external" label="Open in Google Calendar" onClick={() => api.openUrl(html_link)} />
          )}
        </>
      }
    >
      <div class="calendar-facts">
        <Fact icon="clock">{describeTime(event)}</Fact>
        {event.recurring_event_id && (
          <Fact icon="repeat">
            <Recurrence calendar={calendar} seriesId={event.recurring_event_id} />
          </Fact>
        )}
        <Fact icon="calendar">
          {calendarName(calendar)}{" "}
          {organizer && !organizer.is_self && <small class="muted">organised by {nameOf(organizer)}</small>}
        </Fact>
        {event.location && <Fact icon="place">{event.location}</Fact>}
        {url && (
          <Fact icon="video">
            <div class="calendar-join row">
              <span class="grow truncate" title={url}>
                {url}
              </span>
              <Button variant="primary" onClick={() => api.openUrl(url)}>
                Join
              </Button>
            </div>
          </Fact>
        )}
        {meetingLink(event) && event.endMs > Date.now() && (
          <Fact icon="microphone">
            <EventJoin event={event} />
          </Fact>
        )}
        {entryPoints(event, "phone").map(({ label, uri }) => (
          <Fact icon="phone">{label ?? uri?.replace("tel:", "")}</Fact>
        ))}
        {event.attendees.length > 0 && (
          <Fact icon="person">
            <Guests guests={event.attendees} />
          </Fact>
        )}
        {event.description && (
          <Fact icon="note">
            {/* It is HTML or plain text. The spaces keep the line breaks of the latter. */}
            <Markdown text={event.description.replace(/\r?\n/g, "  \n")} />
          </Fact>
        )}
      </div>
    </Dialog>
  );
}
