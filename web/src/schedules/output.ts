import type { ScheduleRun } from "../api";

export interface Line {
  stream: "stdout" | "stderr";
  text: string;
}

/** The end of what a script wrote. A script can write without limit; the page must not grow with it. */
export interface Output {
  lines: Line[];
  omitted: number;
}

const mostLines = 1000;
const longestLine = 2000;

export const noOutput: Output = { lines: [], omitted: 0 };

const shorten = (line: Line) =>
  line.text.length > longestLine ? { ...line, text: `${line.text.slice(0, longestLine)}…` } : line;

export function append({ lines, omitted }: Output, more: Line[]): Output {
  const kept = lines.concat(more.slice(-mostLines).map(shorten)).slice(-mostLines);
  return { lines: kept, omitted: omitted + lines.length + more.length - kept.length };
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
