import { beforeEach, expect, test, vi } from "vitest";
import * as api from "../api";
import { prepareToQuit } from "../lib/quit";
import { defaultMessage, Repository } from "./repository";

vi.mock("../api");
vi.mock("../vault/store", () => ({ refreshVault() {}, async requireSaved() {} }));
vi.useFakeTimers();

const git = vi.mocked(api);
const edited = [{ path: "a.md", status: "M" }];

beforeEach(() => {
  vi.resetAllMocks();
  git.gitStatus.mockResolvedValue(edited);
  git.gitCurrentBranch.mockResolvedValue("main");
  git.gitConflictedFiles.mockResolvedValue([]);
  git.gitShowFileAtCommit.mockRejectedValue("no merge");
});

test.each([10, 5000])("comes to rest though every status, which takes %i ms, wakes the watcher", async (ms) => {
  const repository = new Repository("/notes");
  git.gitStatus.mockImplementation(async () => {
    await new Promise((resolve) => setTimeout(resolve, ms));
    setTimeout(() => repository.mayHaveChanged(), 800);
    return edited;
  });
  repository.mayHaveChanged();
  await vi.advanceTimersByTimeAsync(60_000);
  expect(vi.getTimerCount()).toBe(0);

  git.gitStatus.mockResolvedValue([]);
  repository.mayHaveChanged();
  await vi.runAllTimersAsync();
  expect(repository.snapshot.value?.changes).toEqual([]);
});

test.each([
  ["once", () => {}, 1],
  ["not among conflicts", () => git.gitConflictedFiles.mockResolvedValue(["a.md"]), 0],
  ["not in a settled but unfinished merge", () => git.gitShowFileAtCommit.mockResolvedValue("tree"), 0],
  ["not without a branch", () => git.gitCurrentBranch.mockResolvedValue(""), 0],
])("commits a run of saves %s", async (_, arrange, commits) => {
  arrange();
  const repository = new Repository("/notes");
  repository.changedByUser();
  await vi.advanceTimersByTimeAsync(1000);
  repository.changedByUser();
  await vi.runAllTimersAsync();
  expect(git.gitCommitAndPush).toHaveBeenCalledTimes(commits);
  expect(repository.failure.value).toBeUndefined();
});

test("waits while a commit message is written, then commits what is left", async () => {
  const repository = new Repository("/notes");
  const release = repository.holdCommits();
  repository.changedByUser();
  await vi.advanceTimersByTimeAsync(60_000);
  expect(git.gitCommitAndPush).not.toHaveBeenCalled();

  await repository.commitAndPush("By hand");
  expect(git.gitCommitAndPush).toHaveBeenLastCalledWith("/notes", ["."], "By hand");
  repository.changedByUser();
  release();
  release();
  await vi.runAllTimersAsync();
  expect(git.gitCommitAndPush).toHaveBeenCalledTimes(2);
  expect(git.gitCommitAndPush).toHaveBeenLastCalledWith("/notes", ["."], "Update a.md");
});

test.each([
  ["changes", edited, false, 1],
  ["a commit not pushed", [], true, 1],
  ["nothing", [], false, 0],
])(
  "commits and pushes %s that the working copy holds as it opens, after the usual pause",
  async (_, changes, unpushed, commits) => {
    git.gitStatus.mockResolvedValue(changes);
    git.gitHasUnpushed.mockResolvedValue(unpushed);
    const repository = new Repository("/notes");
    repository.opened();
    await vi.advanceTimersByTimeAsync(100);
    expect([git.gitCommitAndPush.mock.calls.length, repository.waiting.value]).toEqual([0, commits > 0]);
    await vi.advanceTimersByTimeAsync(3000);
    expect([git.gitCommitAndPush.mock.calls.length, repository.waiting.value]).toEqual([commits, false]);
  },
);

test.each([
  ["commits at once what waits", 0, 1],
  ["leaves it to the next start when too little time is left", 1000, 0],
])("quitting %s", async (_, lateMs, commits) => {
  const repository = new Repository("/notes");
  repository.changedByUser();
  await vi.advanceTimersByTimeAsync(100);
  const quitting = prepareToQuit();
  await vi.advanceTimersByTimeAsync(lateMs);
  await repository.commitBeforeQuit();
  expect(git.gitCommitAndPush).toHaveBeenCalledTimes(commits);
  await vi.runAllTimersAsync();
  await quitting;
  // Nothing more is tried before Kvaro has gone.
  expect(git.gitCommitAndPush).toHaveBeenCalledTimes(commits);
});

test.each([
  [[{ path: "a.md", status: "M" }], "Update a.md"],
  [[{ path: "a.md", status: "D" }], "Delete a.md"],
  [[{ path: "a.md", status: "??" }], "Add a.md"],
  [[{ path: "b.md", status: "R" }], "Rename to b.md"],
  [
    [
      { path: "a.md", status: "D" },
      { path: "b.md", status: "??" },
    ],
    "Rename a.md to b.md",
  ],
  [
    [
      { path: "a.md", status: "D" },
      { path: "b.md", status: "D" },
    ],
    "Delete 2 files",
  ],
  [
    [
      { path: "a.md", status: "D" },
      { path: "b.md", status: "M" },
    ],
    "Update 2 files",
  ],
  [[], "Update 0 files"],
])("a commit of %j is called %s", (changes, message) => {
  expect(defaultMessage(changes)).toBe(message);
});
