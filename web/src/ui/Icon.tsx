const circle = (x: number, y: number, r: number) =>
  `M${x - r} ${y}a${r} ${r} 0 1 0 ${2 * r} 0a${r} ${r} 0 1 0 ${-2 * r} 0`;
const box = (x: number, y: number, w: number, h: number) =>
  `M${x + 2} ${y}h${w - 4}q2 0 2 2v${h - 4}q0 2-2 2h${4 - w}q-2 0-2-2v${4 - h}q0-2 2-2z`;

const ring = circle(10, 10, 7.5);
const frame = box(2.5, 3.5, 15, 13);
const sheet = "M11.5 2.5h-5q-2 0-2 2v11q0 2 2 2h7q2 0 2-2v-9zM11.5 2.5v4h4";
const folder = "M2.5 6q0-2 2-2h3l2 2h6q2 0 2 2v6q0 2-2 2h-11q-2 0-2-2z";
const tray = "M3.5 13v1.5q0 2 2 2h9q2 0 2-2V13";

/** Line drawings on a grid of 20 by 20. */
const drawings = {
  agent: box(3.5, 6.5, 13, 10) + "M10 6.5V3M7.5 10.5v2M12.5 10.5v2",
  branch: circle(6, 4.5, 2) + circle(6, 15.5, 2) + circle(14, 6, 2) + "M6 6.5v7M14 8c0 4-8 1.5-8 5.5",
  calendar: box(3, 4, 14, 13) + "M3 8.5h14M7 2.5v3M13 2.5v3",
  chat: "M5 3.5h10q2 0 2 2V12q0 2-2 2H9.5L6 17v-3H5q-2 0-2-2V5.5q0-2 2-2z",
  check: "M4.5 10.5l3.5 3.5 7.5-8",
  "chevron-down": "M5.5 8l4.5 4.5L14.5 8",
  "chevron-left": "M12 5.5L7.5 10l4.5 4.5",
  "chevron-right": "M8 5.5l4.5 4.5L8 14.5",
  clock: ring + "M10 5.5V10l3 2",
  close: "M5.5 5.5l9 9M14.5 5.5l-9 9",
  cloud: "M6 15.5a3.5 3.5 0 0 1-.5-7 4.6 4.6 0 0 1 9 0 3.5 3.5 0 0 1-.5 7z",
  download: tray + "M10 3.5v9M6.5 9l3.5 3.5L13.5 9",
  edit: "M3.5 16.5l1-4 9-9 3 3-9 9zM11.5 5.5l3 3",
  error: ring + "M10 6v4.5M10 13.7v.1",
  external: "M8 4.5H5.5q-2 0-2 2v8q0 2 2 2h8q2 0 2-2V12M11.5 3.5h5v5M16.5 3.5l-7 7",
  eye: "M2 10c4-7 12-7 16 0-4 7-12 7-16 0z" + circle(10, 10, 2.2),
  file: sheet,
  "file-plus": sheet + "M10 9.5v5M7.5 12h5",
  folder,
  "folder-plus": folder + "M10 8.5v5M7.5 11h5",
  history: "M3 11a7 7 0 1 0 .8-4.5M3.3 3v3.8H7M10 6.5V10l2.5 1.5",
  image: frame + circle(7, 8, 1.2) + "M5 16.5l7.5-7 5 4.5",
  info: ring + "M10 9.5V14M10 6.3v.1",
  microphone: "M7.5 5a2.5 2.5 0 0 1 5 0v4.5a2.5 2.5 0 0 1-5 0zM4.5 9.5a5.5 5.5 0 0 0 11 0M10 15v2.5",
  more: circle(4.5, 10, 0.6) + circle(10, 10, 0.6) + circle(15.5, 10, 0.6),
  note: sheet + "M7.5 10.5h5M7.5 13.5h3",
  "pane-left": frame + "M7.5 3.5v13",
  "pane-right": frame + "M12.5 3.5v13",
  person: circle(10, 6.5, 3) + "M4 17c0-6 12-6 12 0",
  phone: box(5.5, 2.5, 9, 15) + "M9 14.5h2",
  place: "M10 17.5C6 13.5 4.5 11 4.5 8a5.5 5.5 0 0 1 11 0c0 3-1.5 5.5-5.5 9.5z" + circle(10, 8, 1.8),
  play: "M6 4l10 6-10 6z",
  plus: "M10 4.5v11M4.5 10h11",
  power: "M10 2.5v7M6 5.2a6.5 6.5 0 1 0 8 0",
  refresh: "M16.3 11.5a6.5 6.5 0 1 1-.7-4.8M16.3 3v4h-4",
  repeat: "M3.5 9.5V8q0-2 2-2h11M14 3.5L16.5 6 14 8.5M16.5 10.5V12q0 2-2 2h-11M6 11.5L3.5 14 6 16.5",
  search: circle(9, 9, 5.5) + "M13 13l4 4",
  send: "M10 16V4M5 9l5-5 5 5",
  settings: circle(12.5, 6, 2.2) + circle(7.5, 14, 2.2) + "M3 6h7.3M14.7 6H17M3 14h2.3M9.7 14H17",
  sparkle: "M10 2.5q1 6.5 7.5 7.5-6.5 1-7.5 7.5-1-6.5-7.5-7.5 6.5-1 7.5-7.5z",
  stop: box(5, 5, 10, 10),
  success: ring + "M6.8 10.3l2.2 2.2 4.2-4.7",
  terminal: frame + "M6 7.5L8.5 10 6 12.5M10.5 12.5H14",
  trash: "M3.5 5.5h13M8 5.5V3h4v2.5M5 5.5l.7 10q.1 1.5 1.6 1.5h5.4q1.5 0 1.6-1.5l.7-10",
  video: box(2, 5, 11, 10) + "M13 9l5-2.5v7L13 11",
  warning: "M10 3l8 13.5H2zM10 8.5v3M10 14v.1",
};

export type IconName = keyof typeof drawings;

/** Decoration only: the text beside it, or the label of its button, carries the meaning. */
export function Icon({ name, size = 16 }: { name: IconName; size?: number }) {
  return (
    <svg class="icon" viewBox="0 0 20 20" width={size} height={size} aria-hidden="true">
      <path d={drawings[name]} />
    </svg>
  );
}
