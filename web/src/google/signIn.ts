import * as api from "../api";
import { reloadSettings } from "../settings/store";
import { createSignIn, type Consent } from "../signIn/flow";
import { showToast } from "../ui";
import { activeAccount, switchAccount } from "./accounts";

async function storeAccount(tokens: api.GoogleTokens) {
  // Not Gmail's profile: the user may have allowed Calendar and Drive alone.
  const person = await api.googleUserInfo(tokens.access_token);
  const id = await api.addGoogleAccount(person, tokens).finally(reloadSettings);
  if (!activeAccount.value) await switchAccount(id);
  showToast(`Connected ${person.email}`);
}

async function prepare(challenge: string): Promise<Consent> {
  const { auth_url, port, sign_in } = await api.startGoogleOauth(challenge);
  const isOurs = (event: { sign_in: number }) => event.sign_in === sign_in;
  return {
    url: auth_url,
    listen: (onCode, onError) => [
      // The tab of an earlier sign-in may still answer, and must not end this one.
      api.listen("google:auth-code", (event) => isOurs(event) && onCode(event.code)),
      api.listen("google:auth-error", (event) => isOurs(event) && onError(event.message)),
    ],
    redeem: async (code, verifier) => storeAccount(await api.googleExchangeToken(code, verifier, port)),
  };
}

/** Adds an account, or renews the sign-in of a stored one. */
export const signIn = createSignIn(prepare, "Enter a client ID and secret first.");
