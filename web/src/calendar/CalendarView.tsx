import { useEffect, useState } from "preact/hooks";
import * as api from "../api";
import { accounts, GoogleSignIn, withAccountToken } from "../google/accounts";
import { useAsync } from "../lib/hooks";
import { Button, confirm, EmptyState, IconButton, Loaded, Notice, Page, showToast } from "../ui";
import { calendarColour, calendarName, dayStart, type AgendaEvent, type Calendar } from "./agenda";
import "./calendar.css";
import { Day } from "./Day";
import { EventDetails } from "./EventDetails";
import { hiddenCalendars, loadCalendars, loadEvents, setHiddenCalendars } from "./events";

const weekLength = 7;
const clockTickMs = 30_000;

function useNow() {
  const [now, setNow] = useState(Date.now);
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), clockTickMs);
    return () => clearInterval(timer);
  }, []);
  return now;
}

function Failures({ what, failures, retry }: { what: string; failures: string[]; retry(): void }) {
  if (failures.length === 0) return null;
  return (
    <Notice tone="error" title={`${what} could not be loaded`} actions={<Button onClick={retry}>Try again</Button>}>
      {failures.map((failure) => (
        <p>{failure}</p>
      ))}
    </Notice>
  );
}

interface WeekProps {
  calendars: Calendar[];
  firstDay: number;
  now: number;
}

function Week({ calendars, firstDay, now }: WeekProps) {
  const [hidden, setHidden] = useState(hiddenCalendars);
  const [opened, setOpened] = useState<AgendaEvent>();
  const chosen = calendars.filter(({ id }) => !hidden.includes(id));
  const agenda = useAsync(
    () => loadEvents(chosen, firstDay, dayStart(firstDay, weekLength)),
    [calendars, hidden, firstDay],
  );
  const days = Array.from({ length: weekLength }, (_, index) => dayStart(firstDay, index));

  function toggle(id: string) {
    const ids = hidden.includes(id) ? hidden.filter((other) => other !== id) : [...hidden, id];
    setHidden(ids);
    setHiddenCalendars(ids);
  }

  async function remove(event: AgendaEvent) {
    const message = event.recurring_event_id
      ? "Only this occurrence is deleted from Google Calendar. The rest of the series stays."
      : "The event is deleted from Google Calendar.";
    if (!(await confirm({ title: `Delete “${event.title}”?`, message, action: "Delete", danger: true }))) return;
    await withAccountToken(event.calendar.accountId, (token) => api.deleteEvent(token, event.calendar.id, event.id));
    setOpened(undefined);
    showToast("Event deleted");
    agenda.reload();
  }

  return (
    <>
      <div class="calendar-choices row" role="group" aria-label="Calendars">
        {calendars.map((calendar) => (
          <label key={calendar.id} class="row" style={{ "--calendar-colour": calendarColour(calendar) }}>
            <input type="checkbox" checked={chosen.includes(calendar)} onChange={() => toggle(calendar.id)} />
            <span class="truncate">{calendarName(calendar)}</span>
          </label>
        ))}
      </div>
      {chosen.length === 0 ? (
        <EmptyState icon="calendar" title="No calendar is chosen">
          {calendars.length ? "Choose one above to see its events." : "Tick one in Google Calendar, then refresh."}
        </EmptyState>
      ) : (
        <Loaded state={agenda}>
          {({ events, failures }) => (
            <>
              <Failures what="Events" failures={failures} retry={agenda.reload} />
              {failures.length < chosen.length && (
                <div>
                  {days.map((day) => (
                    <Day key={day} day={day} now={now} events={events} onOpen={setOpened} onDelete={remove} />
                  ))}
                </div>
              )}
            </>
          )}
        </Loaded>
      )}
      {opened && <EventDetails event={opened} onDelete={() => remove(opened)} onClose={() => setOpened(undefined)} />}
    </>
  );
}

function Agenda() {
  const now = useNow();
  const [weeksAhead, setWeeksAhead] = useState(0);
  const calendars = useAsync(loadCalendars);
  const firstDay = dayStart(now, weeksAhead * weekLength);
  const dates = new Intl.DateTimeFormat([], { dateStyle: "long" }).formatRange(
    firstDay,
    dayStart(firstDay, weekLength - 1),
  );
  return (
    <Page
      title="Calendar"
      description={dates}
      actions={
        <>
          <IconButton icon="refresh" label="Refresh" busy={calendars.loading} onClick={calendars.reload} />
          <IconButton icon="chevron-left" label="Earlier" onClick={() => setWeeksAhead(weeksAhead - 1)} />
          <Button onClick={() => setWeeksAhead(0)}>Today</Button>
          <IconButton icon="chevron-right" label="Later" onClick={() => setWeeksAhead(weeksAhead + 1)} />
        </>
      }
    >
      <Loaded state={calendars}>
        {({ calendars: list, failures }) => (
          <>
            <Failures what="Calendars" failures={failures} retry={calendars.reload} />
            {(list.length > 0 || failures.length === 0) && <Week calendars={list} firstDay={firstDay} now={now} />}
          </>
        )}
      </Loaded>
    </Page>
  );
}

export function CalendarView() {
  if (accounts.value.length > 0) return <Agenda key={accounts.value.map(({ id }) => id).join()} />;
  return (
    <Page title="Calendar">
      <GoogleSignIn>Sign in to see your agenda and join your meetings from here.</GoogleSignIn>
    </Page>
  );
}
