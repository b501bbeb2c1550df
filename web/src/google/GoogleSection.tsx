import { useState } from "preact/hooks";
import * as api from "../api";
import { useTextSetting } from "../settings/useTextSetting";
import { Badge, Button, confirm, IconButton, ListRow, Notice, Section, Spinner, TextField } from "../ui";
import { accounts, activeAccount, removeAccount, switchAccount } from "./accounts";
import { signIn, signInState } from "./signIn";

const credentialsPage = "https://console.cloud.google.com/apis/credentials";

function AccountRow({ account: { id, email } }: { account: api.GoogleAccount }) {
  async function remove() {
    const message = "Kvaro will stop using this account. Nothing is deleted at Google.";
    if (await confirm({ title: `Remove ${email}?`, message, action: "Remove", danger: true })) await removeAccount(id);
  }
  return (
    <ListRow icon="person" title={email}>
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

function SignInRow() {
  const state = signInState.value;
  if (state.step === "waiting") {
    return (
      <div class="row" role="status">
        <Spinner />
        <span class="grow">Waiting for you to sign in with your browser…</span>
        <Button variant="quiet" icon="external" onClick={() => api.openUrl(state.url)}>
          Open again
        </Button>
        <Button onClick={state.cancel}>Cancel</Button>
      </div>
    );
  }

  const first = accounts.value.length === 0;
  return (
    <div class="stack">
      <div class="row">
        <span class="grow muted">
          {first ? "No account is connected yet." : "To sign in to an account again, add it once more."}
        </span>
        <Button variant={first ? "primary" : "normal"} busy={state.step !== "idle"} onClick={() => void signIn()}>
          {first ? "Sign in with Google" : "Add account"}
        </Button>
      </div>
      {state.step === "idle" && state.failure && (
        <Notice tone="error" title="Could not sign in">
          {state.failure}
        </Notice>
      )}
    </div>
  );
}

function ClientSection() {
  const [revealed, setRevealed] = useState(false);
  return (
    <Section
      title="OAuth client"
      description="Kvaro comes without a Google client ID and secret, so signing in needs your own."
    >
      <div class="row">
        <p class="grow muted">
          In a Google Cloud project, enable the Calendar, Drive and Gmail APIs and create an OAuth client of the type
          “Desktop app”. Kvaro’s <span class="mono">docs/google.md</span> has each step.
        </p>
        <Button icon="external" onClick={() => api.openUrl(credentialsPage)}>
          Google Cloud
        </Button>
      </div>
      <TextField label="Client ID" placeholder="….apps.googleusercontent.com" {...useTextSetting("google_client_id")} />
      <TextField
        label="Client secret"
        type={revealed ? "text" : "password"}
        autocomplete="off"
        {...useTextSetting("google_client_secret")}
      >
        <Button onClick={() => setRevealed(!revealed)}>{revealed ? "Hide" : "Show"}</Button>
      </TextField>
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
        <SignInRow />
      </Section>
      <ClientSection />
    </>
  );
}
