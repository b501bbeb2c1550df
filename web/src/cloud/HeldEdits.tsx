import { openFile } from "../editor/store";
import { Button, confirm, Icon } from "../ui";
import { refreshVault } from "../vault/store";
import type { VaultEntry } from "../vault/vault";
import "./cloud.css";
import type { Mirror } from "./mirror";

async function discard(mirror: Mirror, file: VaultEntry) {
  const title = `Discard the changes to “${file.name}”?`;
  const message = "They are only on this computer. The file goes back to what was last uploaded.";
  if (!(await confirm({ title, message, action: "Discard", danger: true }))) return;
  await mirror.forget(file.id);
  refreshVault();
}

export function HeldEdits({ mirror }: { mirror: Mirror }) {
  const edits = mirror.outbox.held.value;
  if (edits.length === 0) return null;
  return (
    <section class="cloud-held" role="alert" aria-label="Not uploaded">
      <h3 class="row">
        <Icon name="warning" /> Not uploaded
      </h3>
      <p class="muted">Your changes are kept on this computer.</p>
      {edits.map(({ file, obstacle }) => (
        <div key={file.id} class="cloud-edit">
          <button type="button" class="cloud-name truncate" title="Open" onClick={() => openFile(file)}>
            {file.name}
          </button>
          <p class="cloud-obstacle muted selectable" title={obstacle}>
            {obstacle}
          </p>
          <div class="row">
            <Button onClick={() => mirror.outbox.send(file.id)}>Upload now</Button>
            <Button variant="quiet" onClick={() => discard(mirror, file)}>
              Discard
            </Button>
          </div>
        </div>
      ))}
    </section>
  );
}
