import * as api from "../api";
import { accounts, withAccountToken } from "../google/accounts";
import { errorText } from "../lib/errors";
import { calendarName, dayStart, eventsBetween, toAgendaEvent, type Calendar } from "./agenda";

/** The most that Google gives in one answer. */
const maxResults = 2500;

const storageKey = "calendar.hidden";

/** The ids that are left out are kept, so that a new calendar is shown. */
export const hiddenCalendars = () => localStorage.getItem(storageKey)?.split("\n") ?? [];

export const setHiddenCalendars = (ids: string[]) => localStorage.setItem(storageKey, ids.join("\n"));

/** A source that cannot be read gives a text in `failures`, and does not hide the others. */
async function gather<Source, Item>(
  sources: Source[],
  nameOf: (source: Source) => string,
  load: (source: Source) => Promise<Item[]>,
) {
  const failures: string[] = [];
  const loadOne = (source: Source) =>
    load(source).catch((error): Item[] => {
      failures.push(`${nameOf(source)}: ${errorText(error)}`);
      return [];
    });
  return { items: (await Promise.all(sources.map(loadOne))).flat(), failures };
}

/** Those of every account. One that several accounts share is listed once. */
export async function loadCalendars() {
  const { items, failures } = await gather(
    accounts.peek(),
    ({ email }) => email,
    async ({ id }) => (await withAccountToken(id, api.listCalendars)).map((info) => ({ ...info, accountId: id })),
  );
  const calendars: Calendar[] = items.filter((item) => item === items.find(({ id }) => id === item.id));
  return { calendars, failures };
}

/** The events of `calendars` that touch the span. */
export async function loadEvents(calendars: Calendar[], from: number, to: number) {
  // Google places all-day events in the calendar's time zone, which need not be ours.
  const timeMin = new Date(dayStart(from, -1)).toISOString();
  const timeMax = new Date(dayStart(to, 2)).toISOString();
  const { items, failures } = await gather(calendars, calendarName, async (calendar) => {
    const list = (token: string) => api.listEvents(token, calendar.id, { timeMin, timeMax, maxResults });
    return (await withAccountToken(calendar.accountId, list)).map((event) => toAgendaEvent(event, calendar));
  });
  return { events: eventsBetween(items, from, to), failures };
}
