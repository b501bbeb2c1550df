import { beforeEach, expect, test, vi } from "vitest";
import type { Vault, VaultEntry } from "../vault/vault";
import { saveSummary } from "./summary";

vi.mock("../api");
vi.useFakeTimers();

let store: typeof import("./store");

beforeEach(async () => {
  vi.resetModules();
  store = await import("./store");
});

/** Gives the name of the recording's folder. */
function join(label: string, hour: number, announced = true) {
  vi.setSystemTime(new Date(2026, 2, 14, hour, 0, 3));
  if (announced) store.stash({ meetingName: `${label}!`, meetUrl: "", dateLabel: "" });
  return `${label}-20260314-${hour}0000`;
}

const begin = (stem: string) => store.advance(stem, { state: "running", phase: "system" });
const finish = (stem: string) =>
  store.complete({ ok: true, stem, transcriptPath: `/recordings/${stem}/transcript.txt` });
const states = () => store.meetings.value.map((one) => `${one.details.meetingName} ${one.transcription.state}`);

test("each transcript gets its own meeting's recap, whatever the order", () => {
  join("Unrecorded", 10);
  const unannounced = join("Own", 11, false);
  begin(unannounced);
  const [first, second] = [join("First", 12), join("Second", 13)];
  begin(first);
  begin(second);
  join("Third", 14);
  expect([second, unannounced, first].map(finish).map((one) => [one.details.meetingName, one.wantsRecap])).toEqual([
    ["Second!", true],
    ["Own", false],
    ["First!", true],
  ]);
});

test("each outcome goes to its own meeting's card, a failure and a skip too, whichever runs", () => {
  const [first, second, third] = [join("First", 12), join("Second", 13), join("Third", 14)];
  [first, second].forEach(begin);
  store.complete({ ok: false, stem: first, error: "Out of memory" });
  store.complete({ ok: true, stem: third, skipped: true });
  expect(states()).toEqual(["First! failed", "Second! running", "Third! skipped"]);
  finish(second);
  expect(states()).toEqual(["First! failed", "Second! done", "Third! skipped"]);
});

test("a transcript in which nobody spoke gets no recap, says which track was not recorded, and is no longer said to be transcribing", async () => {
  const writeRecap = vi.fn();
  vi.doMock("./recap", () => ({ writeRecap }));
  const [api, { toasts }, { start }] = await Promise.all([
    import("../api"),
    import("../ui/toasts"),
    import("./service"),
  ]);
  await start();
  const listener = (event: string) => vi.mocked(api.listen).mock.calls.find(([name]) => name === event)![1];
  const [onProgress, onComplete] = [listener("meet-transcript:progress"), listener("meet-transcript:complete")];
  const [quiet, spoken] = [join("Quiet", 12), join("Spoken", 13)];
  begin(quiet);
  onProgress({ stem: spoken, phase: "system" });
  expect(toasts.value.map(({ text }) => text)).toEqual(["Transcribing “Spoken!”…"]);
  const transcriptPath = (stem: string) => `/recordings/${stem}/transcript.txt`;

  await onComplete({
    ok: true,
    stem: quiet,
    transcriptPath: transcriptPath(quiet),
    empty: true,
    failedTracks: { mic: "Too large" },
  });
  await onComplete({
    ok: true,
    stem: spoken,
    transcriptPath: transcriptPath(spoken),
    failedTracks: { mic: "Too large" },
  });
  expect(writeRecap.mock.calls).toEqual([[spoken]]);
  expect(toasts.value.map(({ text }) => text)).toEqual([
    "No speech was heard in “Quiet!”, so there is no recap.",
    "The transcript of “Spoken!” is ready under Meetings.",
  ]);
  expect(store.findMeeting(quiet)!.transcription).toEqual({
    state: "done",
    path: transcriptPath(quiet),
    empty: true,
    failedTracks: { mic: "Too large" },
  });
});

test.each([
  ["Plan", "2026-03-14 Plan (3).md"],
  ["../../.ssh/a\nb: c?", "2026-03-14 ssh a b c.md"],
  ["..", "2026-03-14 Meeting.md"],
  ["😀".repeat(99), `2026-03-14 ${"😀".repeat(50)}.md`],
])("a cloud vault gets the summary of %j under a safe and free name", async (meetingName, name) => {
  const entry = (name: string, isFolder = false) => ({ id: name, name, isFolder });
  const [root, folder] = [entry("", true), entry("meeting summaries", true)];
  const earlier = [entry("2026-03-14 plan.md"), entry("2026-03-14 Plan (2).md")];
  const list = async (listed: VaultEntry) => (listed === root ? [folder] : earlier);
  const createFile = vi.fn();
  const vault = { kind: "dropbox", root, list, createFile } as unknown as Vault;
  await saveSummary(vault, { meetingName, dateLabel: "03/14/2026, 09:00", meetUrl: "" }, "Agreed.");
  expect(createFile).toHaveBeenCalledExactlyOnceWith(folder, name, expect.stringContaining("Agreed."));
});
