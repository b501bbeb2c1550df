import * as api from "../api";
import { Button, Notice, Spinner, TextField, splitDetail } from "../ui";
import type { SignIn } from "./flow";

interface Props {
  signIn: SignIn;
  action: string;
  /** What stands beside the button once an account is connected. */
  hint?: string;
}

export function SignInRow({ signIn, action, hint }: Props) {
  const state = signIn.state.value;
  if (state.step === "waiting") {
    // The desktop's browser is not ours to watch, so the address stays at hand in case it never opened.
    return (
      <div class="stack">
        <div class="row" role="status">
          <Spinner />
          <span class="grow">Waiting for you to sign in with your browser…</span>
          <Button variant="quiet" icon="external" onClick={() => api.openUrl(state.url)}>
            Open again
          </Button>
          <Button onClick={state.cancel}>Cancel</Button>
        </div>
        {state.unopened && <Unopened error={state.unopened} />}
        <TextField
          label="Sign-in address"
          hint="If no browser opened, open this address in one yourself."
          value={state.url}
          readOnly
          onFocus={(event) => event.currentTarget.select()}
          onChange={() => {}}
        />
      </div>
    );
  }

  return (
    <div class="stack">
      <div class="row">
        <span class="grow muted">{hint ?? "No account is connected yet."}</span>
        <Button variant={hint ? "normal" : "primary"} busy={state.step !== "idle"} onClick={() => void signIn.start()}>
          {action}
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

/** Why the browser did not come up: a sentence, and what the opener said behind Details. */
function Unopened({ error }: { error: string }) {
  const [summary, detail] = splitDetail(error);
  return (
    <Notice tone="warning">
      {summary} Open the address below in a browser yourself.
      {detail && (
        <details class="toast-detail">
          <summary>Details</summary>
          <pre>{detail}</pre>
        </details>
      )}
    </Notice>
  );
}
