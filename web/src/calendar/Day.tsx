import * as api from "../api";
import { EventBadge, NotetakerButton } from "../meetings/JoinControls";
import { Badge, Button, Icon, showMenu } from "../ui";
import { calendarColour, calendarName, dayStart, eventsBetween, hoursOn, isDeclined, type AgendaEvent } from "./agenda";
import { joinUrl } from "./links";

interface Shared {
  day: number;
  now: number;
  onOpen: (event: AgendaEvent) => void;
  onDelete: (event: AgendaEvent) => unknown;
}

function EventRow({ event, day, now, onOpen, onDelete }: Shared & { event: AgendaEvent }) {
  const url = joinUrl(event);
  const over = event.endMs <= now;
  const running = !event.allDay && !over && event.startMs <= now && day === dayStart(now);
  return (
    <div
      class={`calendar-event row ${over ? "over" : ""} ${isDeclined(event) ? "declined" : ""}`}
      style={{ "--calendar-colour": calendarColour(event.calendar) }}
      onContextMenu={(click) =>
        showMenu(click, [{ label: "Delete event", icon: "trash", danger: true, run: () => onDelete(event) }])
      }
    >
      <button type="button" class="grow" title={calendarName(event.calendar)} onClick={() => onOpen(event)}>
        <span class="row">
          <strong class="truncate">{event.title}</strong>
          {event.recurring_event_id && <Icon name="repeat" size={13} />}
          {running && <Badge tone="success">Now</Badge>}
          <EventBadge event={event} />
        </span>
        <small class="truncate muted">{[hoursOn(day, event), event.location].filter(Boolean).join(" · ")}</small>
      </button>
      {!over && <NotetakerButton event={event} />}
      {url && !over && (
        <Button
          variant={running ? "primary" : "normal"}
          icon="video"
          aria-label={`Join ${event.title}`}
          title={url}
          onClick={() => api.openUrl(url)}
        >
          Join
        </Button>
      )}
    </div>
  );
}

export function Day({ events, ...shared }: Shared & { events: AgendaEvent[] }) {
  const date = new Date(shared.day);
  const own = eventsBetween(events, shared.day, dayStart(shared.day, 1));
  return (
    <section class="calendar-day" aria-current={shared.day === dayStart(shared.now) && "date"}>
      <h2 class="row">
        <span>{date.getDate()}</span>
        <small>{date.toLocaleDateString([], { weekday: "short" })}</small>
      </h2>
      <div class="grow">
        {own.map((event) => (
          <EventRow key={`${event.calendar.id} ${event.id}`} event={event} {...shared} />
        ))}
        {own.length === 0 && <p class="muted">No events</p>}
      </div>
    </section>
  );
}
