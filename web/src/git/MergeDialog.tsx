import { useEffect } from "preact/hooks";
import { openFile } from "../editor/store";
import { useAsync } from "../lib/hooks";
import { baseName, joinPath } from "../lib/paths";
import { Badge, Button, Dialog, Loaded, Notice, Section, showOverlay, showToast } from "../ui";
import { revision } from "../vault/store";
import { conflictingPassages, hasMarkers } from "./markers";
import { isAbsentOn, type Repository } from "./repository";

interface Props {
  repository: Repository;
  close: () => void;
}

function Differences({ text }: { text: string | undefined }) {
  if (text === undefined) return <p class="muted">Finishing the merge deletes this file.</p>;
  if (!hasMarkers(text)) return <p class="muted">No conflict markers. Finishing keeps this file as it is now.</p>;
  const passages = conflictingPassages(text);
  if (passages.length === 0) return <p class="muted">Some conflict markers are left.</p>;
  return (
    <div class="git-sides">
      <small class="muted">Mine</small>
      <small class="muted">Theirs</small>
      {passages.flatMap(({ mine, theirs }) => [<pre>{mine}</pre>, <pre>{theirs}</pre>])}
    </div>
  );
}

function Conflict({ repository, close, file }: Props & { file: string }) {
  const text = useAsync(() => repository.textNow(file));
  useEffect(() => revision.subscribe(text.reload), []);
  const changes = repository.snapshot.value?.changes ?? [];

  function edit() {
    close();
    return openFile({ id: joinPath(repository.path, file), name: baseName(file), isFolder: false });
  }

  return (
    <div class="git-conflict stack" role="group" aria-label={file}>
      <div class="row">
        <h3 class="truncate">{file}</h3>
        <span class="grow row">
          {hasMarkers(text.value ?? "") && <Badge tone="warning">Conflict</Badge>}
          {isAbsentOn("mine", file, changes) && <Badge>Deleted here</Badge>}
          {isAbsentOn("theirs", file, changes) && <Badge>Deleted on the remote</Badge>}
        </span>
        <Button onClick={() => repository.chooseSide(file, "mine")}>Keep mine</Button>
        <Button onClick={() => repository.chooseSide(file, "theirs")}>Take theirs</Button>
        <Button icon="edit" disabled={text.value === undefined} onClick={edit}>
          Edit
        </Button>
      </div>
      <Loaded state={text}>{(value) => <Differences text={value} />}</Loaded>
    </div>
  );
}

function MergeDialog({ repository, close }: Props) {
  const { conflicts = [], merging } = repository.snapshot.value ?? {};
  // Also when only the push failed, which the bar then shows.
  useEffect(() => void (merging || close()), [merging]);
  const finish = () => repository.finishMerge().then(() => showToast("The merge is finished and pushed."));
  // Never a side's button, which would throw away a resolution made by hand: Enter here finishes, or says what is left.
  const submit = { label: "Finish merge", run: finish, focused: true };

  return (
    <Dialog title="Resolve conflicts" wide onClose={close} submit={submit} failureCause={conflicts.join("\0")}>
      {conflicts.length === 0 ? (
        <Notice tone="success">Every conflict is settled. Finish the merge to commit and push it.</Notice>
      ) : (
        <>
          <p class="muted">These changed both here and on the remote. Take one side's whole file, or edit it.</p>
          <Section>
            {conflicts.map((file) => (
              <Conflict key={file} repository={repository} close={close} file={file} />
            ))}
          </Section>
        </>
      )}
    </Dialog>
  );
}

export const showMerge = (repository: Repository) =>
  showOverlay((close) => <MergeDialog repository={repository} close={close} />);
