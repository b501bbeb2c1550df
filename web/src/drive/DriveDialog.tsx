import type { SharedDrive } from "../api";
import { openSettings } from "../app/navigation";
import { activeAccount } from "../google/accounts";
import { useAsync } from "../lib/hooks";
import { settings } from "../settings/store";
import { Badge, confirm, Dialog, ListRow, Loaded, Section, showOverlay } from "../ui";
import { listDrives, selectDrive } from "./drives";

function DriveDialog({ email, lastId, close }: { email: string; lastId?: string; close(drive?: SharedDrive): void }) {
  const drives = useAsync(listDrives);
  return (
    <Dialog title="Choose a drive" onClose={close}>
      <p class="muted">The drives of {email}.</p>
      <Loaded state={drives}>
        {(loaded) => (
          <Section>
            {loaded.map((drive) => (
              <ListRow
                key={drive.id}
                icon={drive.id ? "cloud" : "person"}
                title={drive.name}
                detail={drive.id ? "Shared drive" : "Your own files"}
                onClick={() => close(drive)}
              >
                {drive.id === lastId && <Badge>Last used</Badge>}
              </ListRow>
            ))}
          </Section>
        )}
      </Loaded>
    </Dialog>
  );
}

async function offerSignIn() {
  const message = "Sign in to Google first. Then come back here to choose a drive.";
  if (await confirm({ title: "Connect your Google account", message, action: "Set up Google" })) openSettings("google");
}

export async function chooseDrive() {
  const account = activeAccount.peek();
  if (!account) return offerSignIn();
  const lastId = settings.peek()?.google_account_drive_preferences?.[account.id];
  const drive = await showOverlay<SharedDrive | undefined>((close) => (
    <DriveDialog email={account.email} lastId={lastId} close={close} />
  ));
  if (drive) await selectDrive(account.id, drive);
}
