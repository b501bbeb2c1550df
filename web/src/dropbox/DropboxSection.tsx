import * as api from "../api";
import guide from "../../../docs/dropbox.md?raw";
import { showGuide } from "../settings/guide";
import { settings } from "../settings/store";
import { useTextSetting } from "../settings/useTextSetting";
import { SecretField } from "../signIn/SecretField";
import { SignInRow } from "../signIn/SignInRow";
import { Button, confirm, ListRow, Section, TextField } from "../ui";
import { isLinked, signIn, unlink } from "./account";
import { openDropboxFolder } from "./open";

const appConsole = "https://www.dropbox.com/developers/apps";

async function confirmUnlink() {
  const message = "Kvaro will stop using this account and close its vault. Nothing is deleted from Dropbox.";
  if (await confirm({ title: "Unlink Dropbox?", message, action: "Unlink", danger: true })) await unlink();
}

function LinkedAccount() {
  const { dropbox_display_name, dropbox_account_email, dropbox_root_path, vault_type } = settings.value!;
  const isOpen = vault_type === "dropbox";
  return (
    <>
      <ListRow icon="person" title={dropbox_display_name || "Your account"} detail={dropbox_account_email}>
        <Button onClick={confirmUnlink}>Unlink…</Button>
      </ListRow>
      <ListRow
        icon="folder"
        title="Vault"
        detail={isOpen ? dropbox_root_path || "Your whole Dropbox" : "Choose the folder that holds your notes"}
      >
        <Button variant={isOpen ? "normal" : "primary"} onClick={() => void openDropboxFolder()}>
          Choose folder…
        </Button>
      </ListRow>
      <SignInRow signIn={signIn} action="Link again" hint="If Dropbox has ended the sign-in, link once more." />
    </>
  );
}

function AppSection() {
  return (
    <Section title="Dropbox app" description="Kvaro comes without an app key and secret, so linking needs your own.">
      <div class="row">
        <p class="grow muted">
          Create an app that may read and write files, with the redirect URI{" "}
          <span class="mono selectable" style={{ whiteSpace: "nowrap" }}>
            kvaro://dropbox-oauth-callback
          </span>
          .
        </p>
        <Button onClick={() => showGuide("Connecting Dropbox", guide)}>Show each step</Button>
        <Button icon="external" onClick={() => api.openUrl(appConsole)}>
          App Console
        </Button>
      </div>
      <TextField label="App key" {...useTextSetting("dropbox_app_key")} />
      <SecretField label="App secret" {...useTextSetting("dropbox_app_secret")} />
    </Section>
  );
}

export function DropboxSection() {
  return (
    <>
      <Section title="Account" description="Link an account to keep a vault in Dropbox.">
        {isLinked.value ? <LinkedAccount /> : <SignInRow signIn={signIn} action="Link Dropbox" />}
      </Section>
      <AppSection />
    </>
  );
}
