import { useEffect, useState } from "preact/hooks";
import * as api from "../api";
import { PaneHeader } from "../app/Workspace";
import { useAsync } from "../lib/hooks";
import { attempt, EmptyState, lazy, Loaded } from "../ui";
import { revision } from "../vault/store";
import "./editor.css";
import { Notices } from "./Notices";
import { loadContent, saveOpenFile, shownFile, type FollowLink, type VaultFile } from "./store";

const NoteView = lazy(async () => (await import("./NoteView")).NoteView);

function ImageView({ file, localPath }: { file: VaultFile; localPath: string }) {
  const [brokenAddress, setBrokenAddress] = useState<string>();
  // The query keeps an image that has changed from being taken from the cache.
  const address = `${api.assetUrl(localPath)}?${revision.value}`;
  if (address === brokenAddress) return <EmptyState icon="image" title="This image cannot be shown" />;
  return (
    <div class="editor-image">
      <img src={address} alt={file.entry.name} onError={() => setBrokenAddress(address)} />
    </div>
  );
}

function FileView({ file, followLink }: { file: VaultFile; followLink?: FollowLink }) {
  const content = useAsync(() => loadContent(file));
  if (content.value?.kind === "note") return <NoteView file={content.value} followLink={followLink} />;
  return (
    <>
      <PaneHeader title={file.entry.name} />
      <Notices />
      <Loaded state={content}>
        {(loaded) =>
          loaded.kind === "image" ? (
            <ImageView file={file} localPath={loaded.localPath} />
          ) : (
            <EmptyState icon="file" title="This file is not text">
              Kvaro shows images and UTF-8 text. Open this file with another program.
            </EmptyState>
          )
        }
      </Loaded>
    </>
  );
}

function saveOnShortcut(event: KeyboardEvent) {
  if (!event.ctrlKey || event.key.toLowerCase() !== "s") return;
  event.preventDefault();
  void attempt(saveOpenFile);
}

/** `followLink` takes the links of a note's preview. */
export function EditorPane({ followLink }: { followLink?: FollowLink }) {
  useEffect(() => {
    addEventListener("keydown", saveOnShortcut);
    return () => removeEventListener("keydown", saveOnShortcut);
  }, []);

  const file = shownFile.value;
  if (file) return <FileView key={file} file={file} followLink={followLink} />;
  return (
    <>
      <Notices />
      <EmptyState icon="note" title="No note is open">
        Choose a note from your files, or create a new one.
      </EmptyState>
    </>
  );
}
