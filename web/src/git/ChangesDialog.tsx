import { useEffect, useState } from "preact/hooks";
import { Badge, Dialog, ListRow, Notice, Section, showOverlay, showToast, TextField, type Tone } from "../ui";
import { showMerge } from "./MergeDialog";
import { defaultMessage, type Repository } from "./repository";

/** What the back end says when the remote holds commits that are not here: only a pull helps. */
const behindRemote = /Pull them, then push again\.$/;

export async function pullAndTell(repository: Repository) {
  const conflicted = await repository.pull();
  if (conflicted) void showMerge(repository);
  else showToast("Pulled the latest changes.");
}

const mostListed = 200;

/** The first that fits a status names it. */
const kinds: [status: RegExp, label: string, tone: Tone][] = [
  [/U|AA|DD/, "Conflict", "warning"],
  [/D/, "Deleted", "error"],
  [/R/, "Renamed", "info"],
  [/[?AC]/, "New", "success"],
  [/^/, "Edited", "info"],
];

function StatusBadge({ status }: { status: string }) {
  const [, label, tone] = kinds.find(([pattern]) => pattern.test(status))!;
  return <Badge tone={tone}>{label}</Badge>;
}

function ChangesDialog({ repository, close }: { repository: Repository; close: () => void }) {
  const [message, setMessage] = useState("");
  const [writing, setWriting] = useState(false);
  // Else the automatic commit would take the changes, and the message would have nothing left to describe.
  const composing = writing || message !== "";
  useEffect(() => (composing ? repository.holdCommits() : undefined), [composing]);
  const { changes = [], merging, unpushed } = repository.snapshot.value ?? {};
  const failure = repository.unreadable.value ?? repository.failure.value;
  const canCommit = (changes.length > 0 || unpushed) && !merging;
  const label = changes.length > 0 ? "Commit and push" : "Push";
  const behind = !merging && behindRemote.test(failure ?? "");
  // A failure of git's shows below, like that of an automatic commit.
  const commit = () =>
    repository.commitAndPush(message.trim()).then(close, (error) => {
      if (!repository.failure.peek()) throw error;
    });

  return (
    <Dialog
      title="Changes"
      onClose={close}
      submit={
        behind
          ? { label: "Pull", run: () => (close(), pullAndTell(repository)) }
          : canCommit
            ? { label, run: commit }
            : undefined
      }
    >
      {changes.length === 0 ? (
        <p class="muted">Nothing to commit. Edits are committed as you write.</p>
      ) : (
        <Section>
          {changes.slice(0, mostListed).map(({ path, status }) => (
            <ListRow key={`${status} ${path}`} title={path}>
              <StatusBadge status={status} />
            </ListRow>
          ))}
          {changes.length > mostListed && <p class="muted">and {changes.length - mostListed} more</p>}
        </Section>
      )}
      {(changes.length > 0 || message) && !merging && (
        <TextField
          label="Commit message"
          placeholder={defaultMessage(changes)}
          value={message}
          onChange={setMessage}
          onFocus={() => setWriting(true)}
          onBlur={() => setWriting(false)}
        />
      )}
      {unpushed && !merging && !behind && (
        <Notice tone="warning">Some commits are on this computer only. If the remote has moved on, pull first.</Notice>
      )}
      {failure && <Notice tone="error">{failure}</Notice>}
    </Dialog>
  );
}

export const showChanges = (repository: Repository) =>
  showOverlay((close) => <ChangesDialog repository={repository} close={close} />);
