import { useState } from "preact/hooks";
import { useAsync } from "../lib/hooks";
import { Dialog, IconButton, ListRow, Loaded } from "../ui";
import type { VaultEntry } from "../vault/vault";
import "./cloud.css";

/** The folders that lead from the top to the one on show. */
export type Trail = VaultEntry[];

interface FolderDialogProps {
  service: string;
  list(trail: Trail): Promise<VaultEntry[]>;
  /** The button's text at the top. Without it, the top cannot be chosen. */
  topLabel?: string;
  /** The dialog closes once this has succeeded. */
  onChoose(trail: Trail): Promise<unknown>;
  close(): void;
}

export function FolderDialog({ service, list, topLabel, onChoose, close }: FolderDialogProps) {
  const [trail, setTrail] = useState<Trail>([]);
  const folders = useAsync(async () => (await list(trail)).filter(({ isFolder }) => isFolder), [trail]);
  const atTop = trail.length === 0;
  const submit = {
    label: (atTop && topLabel) || "Use this folder",
    run: () => onChoose(trail).then(() => close()),
    disabled: folders.error !== undefined || (atTop && !topLabel),
  };

  return (
    <Dialog title={`Choose a ${service} folder`} onClose={close} submit={submit}>
      <div class="row">
        <IconButton icon="chevron-left" label="Back" disabled={atTop} onClick={() => setTrail(trail.slice(0, -1))} />
        <b class="grow truncate">{[service, ...trail.map(({ name }) => name)].join(" / ")}</b>
      </div>
      <div class="cloud-folders">
        <Loaded state={folders}>
          {(found) =>
            found.length === 0 ? (
              <p class="muted">No folders in here.</p>
            ) : (
              found.map((folder) => (
                <ListRow
                  key={folder.id}
                  icon="folder"
                  title={folder.name}
                  onClick={() => setTrail([...trail, folder])}
                />
              ))
            )
          }
        </Loaded>
      </div>
    </Dialog>
  );
}
