import { useState } from "preact/hooks";
import type { GitBranchInfo } from "../api";
import { Badge, Button, Dialog, ListRow, Section, showOverlay, TextField } from "../ui";
import type { Repository } from "./repository";

interface Props {
  repository: Repository;
  branches: GitBranchInfo[];
  close: () => void;
}

function BranchesDialog({ repository, branches, close }: Props) {
  const [name, setName] = useState("");
  const create = () => repository.createBranch(name.trim()).then(close);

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
                  onClick={() => repository.switchBranch(branch.name).then(close)}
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
    </Dialog>
  );
}

/** Lists the branches first, so that the dialog's buttons do not move under the pointer. */
export async function showBranches(repository: Repository) {
  const branches = await repository.branches();
  void showOverlay((close) => <BranchesDialog repository={repository} branches={branches} close={close} />);
}
