import { signal } from "@preact/signals";
import * as api from "../api";
import { errorText } from "../lib/errors";
import { joinPath } from "../lib/paths";
import { createQueue } from "../lib/queue";
import { timeLeftToQuit } from "../lib/quit";
import { exists } from "../vault/local";
import { refreshVault, requireSaved } from "../vault/store";
import { hasMarkers, type Side } from "./markers";

const commitDelayMs = 3000;
/** What a commit and push to a remote nearby take with room to spare; one cut short is pushed at the next start. */
const commitOnQuitMs = 700;
/** How long after git has run the watcher may still be reporting that. */
const echoMs = 1500;

// Two runs of git in one folder would fight over its lock files.
const enqueue = createQueue();

/**
 * What becomes of a failure: "kept" in the bar, where it tells why the notes are not committed or pushed; "asked" is
 * for a dialog to show, since it says nothing about the working copy once that dialog is gone.
 */
type Failure = "kept" | "asked";

export interface Snapshot {
  branch: string;
  changes: api.GitFileStatus[];
  unpushed: boolean;
  conflicts: string[];
  merging: boolean;
}

/** The statuses of a conflict in which a side has no such file. */
const absentIn: Record<Side, string[]> = { mine: ["DU", "UA", "DD"], theirs: ["UD", "AU", "DD"] };

export const isAbsentOn = (side: Side, file: string, changes: api.GitFileStatus[]) =>
  changes.some(({ path, status }) => path === file && absentIn[side].includes(status));

async function inspect(path: string): Promise<Snapshot> {
  const changes = await api.gitStatus(path);
  const conflicts = changes.length > 0 ? await api.gitConflictedFiles(path) : [];
  // Once every conflict is settled, only this reference tells that the merge is still to be committed.
  const hasMergeHead = () =>
    api.gitShowFileAtCommit(path, "MERGE_HEAD", "").then(
      () => true,
      () => false,
    );
  return {
    branch: await api.gitCurrentBranch(path),
    changes,
    unpushed: await api.gitHasUnpushed(path),
    conflicts,
    merging: conflicts.length > 0 || (await hasMergeHead()),
  };
}

const verbOf = (status: string) =>
  status.startsWith("R")
    ? "Rename to"
    : status.includes("D")
      ? "Delete"
      : status === "??" || status.includes("A")
        ? "Add"
        : "Update";

/** Says what the commit does. A file moved shows as one gone and one new until git stages them. */
export function defaultMessage(changes: api.GitFileStatus[]) {
  const verbs = changes.map(({ status }) => verbOf(status));
  if (changes.length === 1) return `${verbs[0]} ${changes[0]!.path}`;
  const [gone, fresh] = ["Delete", "Add"].map((verb) => changes.find((_, index) => verbs[index] === verb));
  if (changes.length === 2 && gone && fresh) return `Rename ${gone.path} to ${fresh.path}`;
  const same = verbs.length > 0 && verbs.every((verb) => verb === verbs[0]) && verbs[0] !== "Rename to";
  return `${same ? verbs[0] : "Update"} ${changes.length} files`;
}

/** A working copy: what is known of it, and all that the page does to it. Files are named relative to `path`. */
export class Repository {
  readonly snapshot = signal<Snapshot | undefined>(undefined);
  /** Why git could not tell the state, if it could not. */
  readonly unreadable = signal<string | undefined>(undefined);
  /** What is being done just now. */
  readonly activity = signal<string | undefined>(undefined);
  /** Stays until something succeeds. */
  readonly failure = signal<string | undefined>(undefined);
  /** While changes wait for the automatic commit. */
  readonly waiting = signal(false);

  private commitTimer?: ReturnType<typeof setTimeout>;
  /** While the user writes a commit message, which the automatic commit would leave with nothing to commit. */
  private holds = 0;
  private commitHeld = false;
  private echoesUntil = 0;
  private answeredEcho = false;
  private refreshWaits = false;

  constructor(readonly path: string) {}

  /**
   * Looking makes git touch its own files, which the watcher reports as a change. So news that comes right after a
   * look earns one further look, and no more unless that finds something.
   */
  mayHaveChanged() {
    const maybeEcho = performance.now() < this.echoesUntil;
    if (maybeEcho && this.answeredEcho) return;
    this.answeredEcho = maybeEcho;
    this.refresh();
  }

  /** Commits and pushes once the user's changes pause. */
  changedByUser() {
    this.refresh();
    this.commitLater();
  }

  /** What the working copy holds as the vault opens is committed and pushed as if just saved: a quit cut it short. */
  opened() {
    void enqueue(async () => {
      const { branch, changes, merging, unpushed } = await this.look();
      if (branch && !merging && (changes.length > 0 || unpushed)) this.commitLater();
    }).catch(() => {});
  }

  /** As Kvaro quits, commits what is saved if there is time for it. Else the next start does. */
  async commitBeforeQuit() {
    // The note's last save comes first, and with it the commit it would wait for.
    await requireSaved().catch(() => {});
    if (this.commitTimer === undefined || this.holds > 0) return;
    this.stopWaiting();
    // One cut short would leave git's lock behind it.
    if (timeLeftToQuit() >= commitOnQuitMs) await this.commitUnattended();
  }

  /** Keeps the automatic commit waiting until the returned function is called. */
  holdCommits() {
    this.holds++;
    let held = true;
    return () => {
      if (!held) return;
      held = false;
      if (--this.holds === 0 && this.commitHeld) {
        this.commitHeld = false;
        this.commitLater();
      }
    };
  }

  async commitAndPush(message: string) {
    await requireSaved();
    await this.perform("Pushing…", "kept", () => this.commit(message));
  }

  /** Resolves to whether conflicts are left to settle. */
  async pull() {
    return this.rewriteFiles("Pulling…", "kept", async () => {
      const { has_conflicts } = await api.gitPull(this.path);
      // What the remote refused before the pull, it takes now.
      if (!has_conflicts) await this.commit();
      return has_conflicts;
    });
  }

  switchBranch(name: string) {
    return this.rewriteFiles("Switching…", "asked", () => api.gitSwitchBranch(this.path, name));
  }

  createBranch(name: string) {
    return this.rewriteFiles("Branching…", "asked", () => api.gitCreateBranch(this.path, name));
  }

  restore(file: string, hash: string) {
    return this.rewriteFiles("Restoring…", "asked", async () => {
      // Git would refuse the empty commit without a word of why.
      const [wanted, present] = [hash, "HEAD"].map((commit) => api.gitShowFileAtCommit(this.path, commit, file));
      if ((await wanted) !== (await present)) await api.gitCheckoutFileAtCommit(this.path, hash, file);
    });
  }

  branches() {
    return enqueue(() => api.gitListBranches(this.path));
  }

  history(file: string) {
    return enqueue(() => api.gitFileLog(this.path, file));
  }

  textAt(file: string, hash: string) {
    return enqueue(() => api.gitShowFileAtCommit(this.path, hash, file));
  }

  /** Undefined for a file that is gone. Read as bytes, since git also puts markers into text that is not UTF-8. */
  async textNow(file: string) {
    const path = joinPath(this.path, file);
    if (!(await exists(path))) return undefined;
    const bytes = Uint8Array.from(atob(await api.readFileBase64(path)), (byte) => byte.charCodeAt(0));
    return new TextDecoder().decode(bytes);
  }

  async chooseSide(file: string, side: Side) {
    await requireSaved();
    await this.perform("Merging…", "kept", async () => {
      const absent = isAbsentOn(side, file, await api.gitStatus(this.path));
      const path = joinPath(this.path, file);
      if (!absent) await api.gitResolveConflict(this.path, file, side === "mine");
      else if (await exists(path)) await api.deleteFile(path);
    }).finally(refreshVault);
  }

  async finishMerge() {
    await requireSaved();
    for (const file of await enqueue(() => api.gitConflictedFiles(this.path))) {
      if (hasMarkers((await this.textNow(file)) ?? "")) {
        throw new Error(`“${file}” still has conflict markers. Choose a side, or edit them out.`);
      }
    }
    await this.perform("Pushing…", "kept", () => api.gitFinishMerge(this.path));
  }

  private refresh() {
    if (this.refreshWaits) return;
    this.refreshWaits = true;
    void enqueue(() => {
      this.refreshWaits = false;
      return this.look();
    }).catch(() => {});
  }

  private async look() {
    this.echoesUntil = Infinity;
    try {
      const fresh = await inspect(this.path);
      this.unreadable.value = undefined;
      if (JSON.stringify(fresh) !== JSON.stringify(this.snapshot.peek())) {
        this.snapshot.value = fresh;
        this.answeredEcho = false;
      }
      return fresh;
    } catch (error) {
      this.unreadable.value = errorText(error);
      throw error;
    } finally {
      this.echoesUntil = performance.now() + echoMs;
    }
  }

  private perform<T>(activity: string, failure: Failure, work: () => Promise<T>) {
    return enqueue(() => this.reporting(activity, failure, work));
  }

  private async reporting<T>(activity: string, failure: Failure, work: () => Promise<T>) {
    this.activity.value = activity;
    try {
      const result = await work();
      this.failure.value = undefined;
      return result;
    } catch (error) {
      // Git's hints are about its command line.
      if (failure === "kept") this.failure.value = errorText(error).replace(/\nhint:.*/g, "");
      throw error;
    } finally {
      await this.look().catch(() => {});
      this.activity.value = undefined;
    }
  }

  private async commit(message?: string, unattended = false) {
    const { changes, merging, unpushed } = await this.look();
    if (unattended && this.holds > 0) return void (this.commitHeld = true);
    if (merging) throw new Error("Finish the merge first.");
    if (changes.length > 0 || unpushed)
      await api.gitCommitAndPush(this.path, ["."], message || defaultMessage(changes));
  }

  private commitLater() {
    clearTimeout(this.commitTimer);
    this.waiting.value = true;
    this.commitTimer = setTimeout(() => {
      this.stopWaiting();
      void this.commitUnattended();
    }, commitDelayMs);
  }

  private stopWaiting() {
    clearTimeout(this.commitTimer);
    this.commitTimer = undefined;
    this.waiting.value = false;
  }

  private commitUnattended() {
    // The bar shows a failure, and the next change tries again.
    return enqueue(async () => {
      const { branch, changes, merging, unpushed } = await this.look();
      if (!branch || merging || (changes.length === 0 && !unpushed)) return;
      if (this.holds > 0) this.commitHeld = true;
      else await this.reporting("Pushing…", "kept", () => this.commit(undefined, true));
    }).catch(() => {});
  }

  /** Saves and commits everything first, so that nothing the user wrote can be overwritten. */
  private async rewriteFiles<T>(activity: string, failure: Failure, work: () => Promise<T>) {
    await requireSaved();
    return this.perform(activity, failure, async () => {
      await this.commit().catch(async (error) => {
        // A refused push is no obstacle: it is the usual reason to pull.
        const { changes, merging } = await this.look();
        if (merging || changes.length > 0) throw error;
      });
      return work();
    }).finally(refreshVault);
  }
}
