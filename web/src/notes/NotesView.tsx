import { computed } from "@preact/signals";
import { useEffect } from "preact/hooks";
import { Workspace } from "../app/Workspace";
import { openedFile } from "../editor/store";
import { settings } from "../settings/store";
import { Button, lazy, Notice } from "../ui";
import { Chooser, switchVault } from "../vault/Chooser";
import { refreshVault, revision, vault, vaultError, watchVault } from "../vault/store";
import { followLink } from "./links";
import { createTreeModel, type TreeModel } from "./model";
import "./notes.css";
import { TreePane } from "./TreePane";

const EditorPane = lazy(async () => (await import("../editor/EditorPane")).EditorPane);
const ChatPane = lazy(async () => (await import("../chat/ChatPane")).ChatPane);

const model = computed(() => vault.value && createTreeModel(vault.value));

function OutOfReach({ tree }: { tree: TreeModel }) {
  const { name, workspace } = tree.vault;
  const gone = tree.error.value?.startsWith("Path does not exist");
  // A watch ends with its folder, so one that is back needs a new one.
  useEffect(() => () => void watchVault(), []);
  return (
    <Notice tone="warning" title={`Your vault “${name}” cannot be ${gone ? "found" : "opened"}`}>
      <p>
        {gone
          ? `There is no folder at ${workspace}. It may have been moved, or be on a drive that is not connected.`
          : tree.error.value}
      </p>
      <div class="notes-remedies row">
        <Button onClick={refreshVault}>Try again</Button>
        {openedFile.value && <Button onClick={() => void switchVault()}>Switch vault</Button>}
      </div>
    </Notice>
  );
}

function OpenVault({ tree }: { tree: TreeModel }) {
  useEffect(() => revision.subscribe(() => void tree.reload()), []);

  const problem = tree.error.value !== undefined && <OutOfReach tree={tree} />;
  // An open note stays in view, since it may hold the only copy of its text.
  if (problem && !openedFile.value) return <Chooser problem={problem} />;
  return (
    <Workspace
      tree={problem ? <div class="notes-tree">{problem}</div> : <TreePane tree={tree} />}
      editor={<EditorPane followLink={(note, href) => followLink(tree, note, href)} />}
      chat={<ChatPane />}
    />
  );
}

export function NotesView() {
  const tree = model.value;
  if (tree) return <OpenVault key={tree} tree={tree} />;
  if (vaultError.value) return <Chooser problem={<Notice tone="error">{vaultError.value}</Notice>} />;
  return settings.value && !settings.value.vault_path ? <Chooser /> : null;
}
