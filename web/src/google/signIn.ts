import * as api from "../api";
import { reloadSettings } from "../settings/store";
import { createSignIn, type Consent } from "../signIn/flow";
import { showToast } from "../ui";
import { activeAccount, switchAccount } from "./accounts";

async function storeAccount(tokens: api.GoogleTokens) {
  const { success, message, email } = await api.testGoogleAccessToken(tokens.access_token);
  if (!success) throw new Error(message);
  if (!email) throw new Error("Google did not tell the account’s e-mail address.");

  const id = await api.addGoogleAccount(email, tokens).finally(reloadSettings);
  if (!activeAccount.value) await switchAccount(id);
  showToast(`Connected ${email}`);
}

async function prepare(challenge: string): Promise<Consent> {
  const { auth_url, port } = await api.startGoogleOauth(challenge);
  return {
    url: auth_url,
    listen: (onCode, onError) => [
      // The tab of a cancelled sign-in can still answer, on its own port.
      api.listen("google:auth-code", (answer) => answer.port === port && onCode(answer.code)),
      api.listen("google:auth-error", onError),
    ],
    redeem: async (code, verifier) => storeAccount(await api.googleExchangeToken(code, verifier, port)),
  };
}

/** Adds an account, or renews the sign-in of a stored one. */
export const signIn = createSignIn(prepare, "Enter a client ID and secret first.");
