import { computed } from "@preact/signals";
import * as api from "../api";
import { settings, updateSettings } from "../settings/store";
import { createSignIn, isFresh, type Consent } from "../signIn/flow";
import { showToast } from "../ui";
import { requireSaved } from "../vault/store";

const notLinked = "Dropbox is not linked. Link it under Settings › Dropbox.";
const ended = "Dropbox has ended this sign-in. Link it again under Settings › Dropbox.";

export const isLinked = computed(() => Boolean(settings.value?.dropbox_access_token));

async function prepare(challenge: string): Promise<Consent> {
  const { auth_url, redirect_uri, state } = await api.startDropboxOauth(challenge);
  return {
    url: auth_url,

    listen: (onCode, onError) => [
      api.listen("dropbox:oauth-callback-url", (link) => {
        const query = new URL(link).searchParams;
        const [code, error] = [query.get("code"), query.get("error")];
        if (error) onError(error);
        else if (code && query.get("state") === state) onCode(code);
        else onError("OAuth state mismatch or missing code.");
      }),
    ],

    async redeem(code, verifier) {
      const tokens = await api.dropboxExchangeToken(code, verifier, redirect_uri);
      const { email, display_name } = await api.dropboxGetCurrentAccount(tokens.access_token);
      // A vault is only a path, which would mean other files in another account.
      const isAnother = isLinked.peek() && settings.peek()?.dropbox_account_email !== email;
      if (isAnother) throw new Error(`That is another account, ${email}. Unlink this one first.`);
      await updateSettings({
        dropbox_access_token: tokens.access_token,
        dropbox_refresh_token: tokens.refresh_token ?? undefined,
        dropbox_token_expiry: tokens.expiry,
        dropbox_account_email: email,
        dropbox_display_name: display_name,
      });
      showToast(`Linked ${email || "Dropbox"}`);
    },
  };
}

/** Links an account, or renews the sign-in of the linked one. */
export const signIn = createSignIn(prepare, "Enter an app key and secret first.");

export async function unlink() {
  await requireSaved();
  await updateSettings((current) => ({
    ...(current.vault_type === "dropbox" && { vault_type: undefined, vault_path: undefined }),
    dropbox_root_path: undefined,
    dropbox_access_token: undefined,
    dropbox_refresh_token: undefined,
    dropbox_token_expiry: undefined,
    dropbox_account_email: undefined,
    dropbox_display_name: undefined,
  }));
}

async function renew(refreshToken: string) {
  const { access_token, expiry } = await api.refreshDropboxToken(refreshToken);
  // The account may have been unlinked meanwhile.
  await updateSettings((current) =>
    current.dropbox_refresh_token === refreshToken
      ? { dropbox_access_token: access_token, dropbox_token_expiry: expiry }
      : {},
  );
  return access_token;
}

let renewal: Promise<string> | undefined;

/** Runs `call` with the access token, renewed first if it is about to run out. Calls that overlap share a renewal. */
export async function withDropboxToken<T>(call: (accessToken: string) => Promise<T>): Promise<T> {
  const { dropbox_access_token, dropbox_refresh_token, dropbox_token_expiry } = settings.peek() ?? {};
  if (!dropbox_access_token) throw new Error(notLinked);
  try {
    if (isFresh(dropbox_token_expiry) || !dropbox_refresh_token) return await call(dropbox_access_token);
    renewal ??= renew(dropbox_refresh_token).finally(() => (renewal = undefined));
    return await call(await renewal);
  } catch (error) {
    throw /invalid_grant|(invalid|expired)_access_token/.test(String(error)) ? new Error(ended) : error;
  }
}
