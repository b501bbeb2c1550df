import { useState } from "preact/hooks";
import { useAsync } from "../lib/hooks";
import { formatDateTime } from "../lib/time";
import { Dialog, ListRow, Loaded, showOverlay, showToast } from "../ui";
import type { Repository } from "./repository";

function HistoryDialog({ repository, file, close }: { repository: Repository; file: string; close: () => void }) {
  const history = useAsync(() => repository.history(file));
  const [index, setIndex] = useState(0);
  const chosen = history.value?.[index];
  const version = useAsync(async () => chosen && repository.textAt(file, chosen.hash), [chosen]);

  const restore = chosen && {
    label: "Restore this version",
    disabled: version.value === undefined,
    async run() {
      await repository.restore(file, chosen.hash);
      close();
      showToast(`Restored ${file}.`);
    },
  };

  return (
    <Dialog title={`History of ${file}`} wide onClose={close} submit={restore}>
      <Loaded state={history}>
        {(commits) =>
          commits.length === 0 ? (
            <p class="muted">This file has not been committed yet.</p>
          ) : (
            <div class="git-history">
              <nav aria-label="Versions">
                {commits.map((commit, position) => (
                  <ListRow
                    key={commit.hash}
                    title={commit.message}
                    detail={`${formatDateTime(commit.date)} · ${commit.author}`}
                    selected={commit === chosen}
                    onClick={() => setIndex(position)}
                  />
                ))}
              </nav>
              <Loaded state={version}>
                {(text) => <pre tabIndex={0}>{text?.includes("\0") ? "This file is not text." : text}</pre>}
              </Loaded>
            </div>
          )
        }
      </Loaded>
    </Dialog>
  );
}

export const showHistory = (repository: Repository, file: string) =>
  showOverlay((close) => <HistoryDialog repository={repository} file={file} close={close} />);
