import { signal, type ReadonlySignal } from "@preact/signals";
import * as api from "../api";
import { errorText } from "../lib/errors";
import { createPkcePair } from "../lib/pkce";
import { reloadSettings } from "../settings/store";
import { showToast } from "../ui";
import { activeAccount, switchAccount } from "./accounts";

type SignIn =
  | { step: "idle"; failure?: string }
  | { step: "starting" }
  | { step: "waiting"; url: string; cancel(): void }
  | { step: "finishing" };

const state = signal<SignIn>({ step: "idle" });

/** Kept outside the view, so that a sign-in goes on while the user looks elsewhere. */
export const signInState: ReadonlySignal<SignIn> = state;

function refusal(error: string) {
  return error === "access_denied" ? "Access was not granted in the browser, so no account was added." : error;
}

/** Sends the user to Google. Resolves to the code that comes back to `port`, or to undefined when they cancel. */
function askConsent(url: string, port: number) {
  const listeners: Promise<() => void>[] = [];
  return new Promise<string | undefined>((resolve, reject) => {
    listeners.push(
      // The tab of a cancelled sign-in can still answer, on its own port.
      api.listen("google:auth-code", (answer) => answer.port === port && resolve(answer.code)),
      api.listen("google:auth-error", (error) => reject(refusal(error))),
    );
    state.value = { step: "waiting", url, cancel: () => resolve(undefined) };
    Promise.all(listeners)
      .then(() => api.openUrl(url))
      .catch(reject);
  }).finally(() => listeners.forEach(async (listening) => (await listening)()));
}

async function storeAccount(tokens: api.GoogleTokens) {
  const { success, message, email } = await api.testGoogleAccessToken(tokens.access_token);
  if (!success) throw new Error(message);
  if (!email) throw new Error("Google did not tell the account’s e-mail address.");

  const id = await api.addGoogleAccount(email, tokens).finally(reloadSettings);
  if (!activeAccount.value) await switchAccount(id);
  showToast(`Connected ${email}`);
}

async function authorise() {
  // Waits for a client ID that was typed a moment ago to be saved.
  await reloadSettings();
  const { verifier, challenge } = await createPkcePair();
  const { auth_url, port } = await api.startGoogleOauth(challenge);
  // Only the back end knows whether the installation brings a client of its own.
  if (!new URL(auth_url).searchParams.get("client_id")) throw new Error("Enter a client ID and secret first.");

  const code = await askConsent(auth_url, port);
  if (code === undefined) return;
  state.value = { step: "finishing" };
  await storeAccount(await api.googleExchangeToken(code, verifier, port));
}

/** Adds an account, or renews the sign-in of a stored one. It never rejects: see `signInState`. */
export async function signIn() {
  state.value = { step: "starting" };
  try {
    await authorise();
    state.value = { step: "idle" };
  } catch (error) {
    state.value = { step: "idle", failure: errorText(error) };
  }
}
