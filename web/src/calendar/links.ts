import type { CalendarEvent } from "../api";

export interface MeetingLink {
  service: "meet" | "teams";
  url: string;
}

export const entryPoints = (event: CalendarEvent, type: "video" | "phone") =>
  event.conference_data?.entry_points.filter((point) => point.entry_point_type === type) ?? [];

const isWebLink = (url?: string | null): url is string => /^https?:\/\//i.test(url ?? "");

const videoLinks = (event: CalendarEvent) =>
  entryPoints(event, "video")
    .map((point) => point.uri)
    .filter(isWebLink);

const linksIn = (text: string | null) =>
  (text?.match(/https:\/\/[^\s<>"]+/gi) ?? []).map((url) => url.replaceAll("&amp;", "&").replace(/[.,;:!?')\]]+$/, ""));

// The paths matter: an invitation also links to help and options pages on the same hosts.
const meetingPatterns = [
  ["meet", /^https:\/\/meet\.google\.com\/([a-z]{3}-[a-z]{4}-[a-z]{3}|lookup\/)/i],
  ["teams", /^https:\/\/teams\.(microsoft|live)\.com\/(l\/meetup-join|meet)\//i],
] as const;

/** The event's Google Meet or Microsoft Teams meeting. An invitation from elsewhere has it only in its texts. */
export function meetingLink(event: CalendarEvent): MeetingLink | undefined {
  if (isWebLink(event.hangout_link)) return { service: "meet", url: event.hangout_link };
  for (const url of [...videoLinks(event), ...linksIn(event.location), ...linksIn(event.description)]) {
    const service = meetingPatterns.find(([, pattern]) => pattern.test(url))?.[0];
    if (service) return { service, url };
  }
}

/** Where the user joins the event's call, on whichever service. */
export const joinUrl = (event: CalendarEvent): string | undefined =>
  [event.hangout_link, ...videoLinks(event)].find(isWebLink) ?? meetingLink(event)?.url;
