import { useState } from "preact/hooks";
import type { GitBranchInfo } from "../api";
import { errorText } from "../lib/errors";
import { Badge, Button, Dialog, ListRow, Notice, Section, showOverlay, TextField } from "../ui";
import type { Repository } from "./repository";

interface Props {
  repository: Repository;
  branches: GitBranchInfo[];
  close: () => void;
}

/** The first focus is the new branch's name, so that Enter there creates it and never switches. */
function BranchesDialog({ repository, branches, close }: Props) {
  const [name, setName] = useState("");
  // Shown here and nowhere else: a refusal says nothing about the working copy once the dialog is gone.
  const [failure, setFailure] = useState<string>();

  const act = (work: () => Promise<unknown>) => async () => {
    setFailure(undefined);
    await work().then(close, (error) => setFailure(errorText(error)));
  };
  const create = act(() => repository.createBranch(name.trim()));

  return (
    <Dialog title="Branches" onClose={close} submit={{ label: "Create branch", run: create, disabled: !name.trim() }}>
      {branches.length > 0 && (
        <Section>
          {branches.map((branch) => (
            <ListRow key={branch.name} icon="branch" title={branch.name}>
              {/* A detached HEAD is current too, though it has no branch name to switch to. */}
              {branch.is_current ? (
                <Badge tone="success">Current</Badge>
              ) : (
                <Button
                  aria-label={`Switch to ${branch.name}`}
                  onClick={act(() => repository.switchBranch(branch.name))}
                >
                  Switch
                </Button>
              )}
            </ListRow>
          ))}
        </Section>
      )}
      <TextField
        label="New branch"
        hint="Starts from the notes as they are now, and is pushed at once."
        value={name}
        onChange={setName}
      />
      {failure && <Notice tone="error">{failure}</Notice>}
    </Dialog>
  );
}

/** Lists the branches first, so that the dialog's buttons do not move under the pointer. */
export async function showBranches(repository: Repository) {
  const branches = await repository.branches();
  void showOverlay((close) => <BranchesDialog repository={repository} branches={branches} close={close} />);
}
