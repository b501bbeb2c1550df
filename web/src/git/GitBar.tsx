import { useEffect } from "preact/hooks";
import { beforeQuit } from "../lib/quit";
import { Button, Icon, IconButton, Notice } from "../ui";
import { revision } from "../vault/store";
import { showBranches } from "./BranchesDialog";
import { pullAndTell, showChanges } from "./ChangesDialog";
import { showMerge } from "./MergeDialog";
import type { Repository, Snapshot } from "./repository";

function summarise({ changes, unpushed }: Snapshot) {
  if (changes.length > 0) return changes.length === 1 ? "1 change" : `${changes.length} changes`;
  return unpushed ? "Not pushed" : "No changes";
}

export function GitBar({ repository }: { repository: Repository }) {
  useEffect(() => revision.subscribe(() => repository.mayHaveChanged()), [repository]);
  useEffect(() => beforeQuit(() => repository.commitBeforeQuit()), [repository]);
  const snapshot = repository.snapshot.value;
  const activity = repository.activity.value;
  const failure = repository.unreadable.value ?? repository.failure.value;

  return (
    <section class="git-bar" aria-label="Git">
      {failure && (
        <button type="button" class="git-failure" title="Show details" onClick={() => showChanges(repository)}>
          <span>{failure}</span>
        </button>
      )}
      {snapshot?.merging && (
        <Notice tone="warning" title="Merge in progress">
          <p>Nothing is committed until you finish it.</p>
          <Button onClick={() => void showMerge(repository)}>Review merge</Button>
        </Notice>
      )}
      {snapshot && (
        <div class="git-controls">
          <Button variant="quiet" icon="branch" title="Branches" onClick={() => showBranches(repository)}>
            {snapshot.branch || "No branch"}
          </Button>
          <div class="git-sync">
            <Button variant="quiet" title="Changes" onClick={() => void showChanges(repository)}>
              {activity ?? summarise(snapshot)}
            </Button>
            {!activity && repository.waiting.value && snapshot.changes.length > 0 && (
              <span class="git-waiting" role="status" title="Committing soon">
                <Icon name="clock" />
                <span class="git-waiting-text">Committing soon</span>
              </span>
            )}
            <IconButton
              icon="download"
              label="Pull"
              disabled={snapshot.merging}
              onClick={() => pullAndTell(repository)}
            />
          </div>
        </div>
      )}
    </section>
  );
}
