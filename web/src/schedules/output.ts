import type { ScheduleRun } from "../api";

export interface Line {
  stream: "stdout" | "stderr";
  text: string;
}

/**
 * What a script wrote, as its record keeps it: the first lines, the count of those not shown, and the last ones. A
 * script can write without limit; the page must not grow with it.
 */
export interface Output {
  head: Line[];
  omitted: number;
  lines: Line[];
}

const mostHeadLines = 500;
const mostLines = 500;
const longestLine = 2000;
/** Long lines are counted in characters too, since drawing what a page of them holds is what costs. */
const mostHeadLength = 50_000;
const mostLength = 100_000;

export const noOutput: Output = { head: [], omitted: 0, lines: [] };

const shorten = (line: Line) =>
  line.text.length > longestLine ? { ...line, text: `${line.text.slice(0, longestLine)}…` } : line;
const lengthOf = (lines: Line[]) => lines.reduce((length, line) => length + line.text.length, 0);

/** How many of `more`, cut as they would be, fit in `count` lines and `length` characters. */
function fitting(more: Line[], count: number, length: number) {
  let fit = 0;
  for (; fit < more.length && fit < count; fit++) {
    length -= Math.min(more[fit]!.text.length, longestLine + 1);
    if (length < 0) break;
  }
  return fit;
}

/** `leftOut` lines came between what `output` holds and `more`. */
export function append({ head, omitted, lines }: Output, more: Line[], leftOut = 0): Output {
  if (leftOut > 0) {
    omitted += lines.length + leftOut;
    lines = [];
  }
  // The head is closed once anything follows it.
  const isHeadOpen = omitted === 0 && lines.length === 0;
  const room = isHeadOpen ? fitting(more, mostHeadLines - head.length, mostHeadLength - lengthOf(head)) : 0;
  if (room > 0) head = head.concat(more.slice(0, room).map(shorten));
  const rest = more.slice(room);
  if (rest.length === 0) return { head, omitted, lines };
  const all = lines.concat(rest.slice(-mostLines).map(shorten));
  const kept = all.slice(all.length - Math.max(fitting(all.toReversed(), mostLines, mostLength), 1));
  return { head, omitted: omitted + lines.length + rest.length - kept.length, lines: kept };
}

export function outputOf(run: ScheduleRun): Output {
  // A scheduled run that could not start has the reason for its only output.
  const notStarted = run.exitCode === -1 && !run.stdout;
  const texts = { stdout: run.stdout, stderr: notStarted ? explainStartFailure(run.stderr) : run.stderr };
  const linesOf = (stream: Line["stream"]) =>
    texts[stream]
      ? texts[stream]
          .replace(/\r?\n$/, "")
          .split(/\r?\n/)
          .map((text) => ({ stream, text }))
      : [];
  return append(noOutput, linesOf("stdout").concat(linesOf("stderr")));
}

/** The system's word for a missing interpreter reads as though the script were missing. */
export function explainStartFailure(error: string): string {
  if (!error.includes("(os error 2)")) return error;
  const advice = "Without a first line such as #!/bin/bash, a script needs PowerShell (pwsh).";
  return `The program that runs this script was not found. ${advice} The system said: ${error}`;
}
