import * as api from "../api";
import guide from "../../../docs/google.md?raw";
import { DriveSettings } from "../drive/DriveSettings";
import { showGuide } from "../settings/guide";
import { useTextSetting } from "../settings/useTextSetting";
import { SecretField } from "../signIn/SecretField";
import { SignInRow } from "../signIn/SignInRow";
import { Badge, Button, confirm, IconButton, ListRow, Section, TextField } from "../ui";
import { accounts, activeAccount, removeAccount, switchAccount } from "./accounts";
import { Portrait } from "./Portrait";
import { signIn } from "./signIn";

const credentialsPage = "https://console.cloud.google.com/apis/credentials";

function AccountRow({ account: { id, email, display_name, picture } }: { account: api.GoogleAccount }) {
  async function remove() {
    const message = "Kvaro will stop using this account. Nothing is deleted at Google.";
    if (await confirm({ title: `Remove ${email}?`, message, action: "Remove", danger: true })) await removeAccount(id);
  }
  return (
    <ListRow
      lead={<Portrait name={display_name || email} picture={picture} />}
      title={display_name || email}
      detail={display_name && email}
    >
      {id === activeAccount.value?.id ? (
        <Badge tone="success">Active</Badge>
      ) : (
        <Button aria-label={`Switch to ${email}`} onClick={() => switchAccount(id)}>
          Switch
        </Button>
      )}
      <IconButton icon="trash" label={`Remove ${email}`} onClick={remove} />
    </ListRow>
  );
}

function ClientSection() {
  return (
    <Section
      title="OAuth client"
      description="Kvaro comes without a Google client ID and secret, so signing in needs your own."
    >
      <div class="row">
        <p class="grow muted">
          In a Google Cloud project, enable the Calendar, Drive and Gmail APIs and create an OAuth client of the type
          “Desktop app”.
        </p>
        <Button onClick={() => showGuide("Connecting Google", guide)}>Show each step</Button>
        <Button icon="external" onClick={() => api.openUrl(credentialsPage)}>
          Google Cloud
        </Button>
      </div>
      <TextField
        label="Client ID"
        placeholder="Ends in .apps.googleusercontent.com"
        {...useTextSetting("google_client_id")}
      />
      <SecretField label="Client secret" {...useTextSetting("google_client_secret")} />
    </Section>
  );
}

export function GoogleSection() {
  return (
    <>
      <Section title="Accounts" description="Calendar, Drive and the assistant use the active account.">
        {accounts.value.map((account) => (
          <AccountRow key={account.id} account={account} />
        ))}
        {accounts.value.length === 0 ? (
          <SignInRow signIn={signIn} action="Sign in with Google" />
        ) : (
          <SignInRow signIn={signIn} action="Add account" hint="To sign in to an account again, add it once more." />
        )}
      </Section>
      {accounts.value.length > 0 && <DriveSettings />}
      <ClientSection />
    </>
  );
}
