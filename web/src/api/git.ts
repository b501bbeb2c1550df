import { invoke } from "./bridge";

// Every file path here is relative to the top of the working copy.

export interface GitFileStatus {
  path: string;
  /** Git's two-letter short status, trimmed. */
  status: string;
}

export interface GitBranchInfo {
  /** For a detached HEAD, git's words, such as "(HEAD detached at abc1234)". */
  name: string;
  is_current: boolean;
}

export interface GitCommitInfo {
  hash: string;
  short_hash: string;
  author: string;
  /** ISO 8601. */
  date: string;
  message: string;
}

export interface GitSyncResult {
  success: boolean;
  has_conflicts: boolean;
  conflicted_files: string[];
  message: string;
}

export const gitIsRepo = (path: string) => invoke<boolean>("git_is_repo", { path });

/** Resolves to the folder of the new working copy. */
export const gitClone = (url: string, parentDir: string) => invoke<string>("git_clone", { url, parentDir });

export const gitStatus = (repoPath: string) => invoke<GitFileStatus[]>("git_status", { repoPath });

/** Empty when no branch is checked out. */
export const gitCurrentBranch = (repoPath: string) => invoke<string>("git_current_branch", { repoPath });

export const gitListBranches = (repoPath: string) => invoke<GitBranchInfo[]>("git_list_branches", { repoPath });

export const gitHasUnpushed = (repoPath: string) => invoke<boolean>("git_has_unpushed", { repoPath });

export const gitFileLog = (repoPath: string, filePath: string) =>
  invoke<GitCommitInfo[]>("git_file_log", { repoPath, filePath, limit: null });

/** The text exactly as committed, white space included, so that versions compare truly. */
export const gitShowFileAtCommit = (repoPath: string, commitHash: string, filePath: string) =>
  invoke<string>("git_show_file_at_commit", { repoPath, commitHash, filePath });

export const gitConflictedFiles = (repoPath: string) => invoke<string[]>("git_conflicted_files", { repoPath });

export const gitPull = (repoPath: string) => invoke<GitSyncResult>("git_pull", { repoPath });

export const gitCreateBranch = (repoPath: string, branchName: string) =>
  invoke("git_create_branch", { repoPath, branchName });

export const gitSwitchBranch = (repoPath: string, branch: string) => invoke("git_switch_branch", { repoPath, branch });

/** Also commits and pushes the restored file. */
export const gitCheckoutFileAtCommit = (repoPath: string, commitHash: string, filePath: string) =>
  invoke("git_checkout_file_at_commit", { repoPath, commitHash, filePath });

export const gitResolveConflict = (repoPath: string, filePath: string, useOurs: boolean) =>
  invoke("git_resolve_conflict", { repoPath, filePath, useOurs });

/** A working copy without changes gets no commit, but commits that are still waiting are pushed. */
export const gitCommitAndPush = (repoPath: string, paths: string[], message: string) =>
  invoke("git_commit_and_push", { repoPath, paths, message });

/** Commits every file as it stands, conflict markers and all, and pushes. */
export const gitFinishMerge = (repoPath: string) => invoke("git_finish_merge", { repoPath, message: "" });
