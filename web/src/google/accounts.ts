import { computed } from "@preact/signals";
import * as api from "../api";
import { errorText } from "../lib/errors";
import { reloadSettings, settings } from "../settings/store";
import { isFresh } from "../signIn/flow";

export { GoogleSignIn } from "./GoogleSignIn";

export const accounts = computed(() => settings.value?.google_accounts ?? []);

/** A new object whenever the settings are loaded: depend on its `id`. */
export const activeAccount = computed(() =>
  accounts.value.find(({ id }) => id === settings.value?.active_google_account_id),
);

function explainRenewal(error: unknown): never {
  if (!errorText(error).includes("invalid_grant")) throw error;
  throw new Error("Google has ended this account’s sign-in. Sign in again under Settings › Google.");
}

/** Runs `call` with the active account's access token, renewed first if it is about to run out. */
export async function withGoogleToken<T>(call: (accessToken: string) => Promise<T>): Promise<T> {
  const token = await api.getValidGoogleToken().catch(explainRenewal);
  if (token === null) throw new Error("You are not signed in to Google. Sign in under Settings › Google.");
  return call(token);
}

/** The same for any account. Only the back end knows whether a stored token has been renewed since we last looked. */
export async function withAccountToken<T>(id: string, call: (accessToken: string) => Promise<T>): Promise<T> {
  if (id === activeAccount.peek()?.id) return withGoogleToken(call);
  const stored = (await api.loadSettings()).google_accounts?.find((account) => account.id === id);
  if (stored && isFresh(stored.token_expiry)) return call(stored.access_token);
  return call((await api.refreshGoogleAccountToken(id).catch(explainRenewal)).access_token);
}

export const switchAccount = (id: string) => api.switchGoogleAccount(id).finally(reloadSettings);

export const removeAccount = (id: string) => api.removeGoogleAccount(id).finally(reloadSettings);
