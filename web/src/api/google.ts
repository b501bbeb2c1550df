import { invoke } from "./bridge";

declare module "./bridge" {
  interface Events {
    "google:auth-code": { code: string; port: number; sign_in: number };
    "google:auth-error": { message: string; port: number; sign_in: number };
  }
}

export interface GoogleTokens {
  access_token: string;
  /** Seconds since the Unix epoch. */
  expiry: number;
  refresh_token: string | null;
}

/** Who signed in. Every grant tells it, whichever services the user allowed. */
export interface GoogleUserInfo {
  email: string;
  name: string | null;
  /** The address of the profile picture. */
  picture: string | null;
}

export interface OAuthTokenTestResult {
  success: boolean;
  status_code: number | null;
  message: string;
  email: string | null;
}

/**
 * Opens no browser. What the browser brings back from `auth_url` arrives as one of the two events, marked with
 * `sign_in`. Starting another sign-in ends this one's wait.
 */
export const startGoogleOauth = (codeChallenge: string) =>
  invoke<{ auth_url: string; port: number; state: string; sign_in: number }>("start_google_oauth", { codeChallenge });

export const googleExchangeToken = (code: string, codeVerifier: string, redirectPort: number) =>
  invoke<GoogleTokens>("google_exchange_token", { code, codeVerifier, redirectPort });

export const googleUserInfo = (accessToken: string) => invoke<GoogleUserInfo>("google_user_info", { accessToken });

/** Asks Gmail, so it fails for a grant without Gmail. */
export const testGoogleAccessToken = (accessToken: string) =>
  invoke<OAuthTokenTestResult>("test_google_oauth_access_token", { accessToken });

/** Also renews the tokens of an account that is already stored. Resolves to the account's id. */
export const addGoogleAccount = ({ email, name, picture }: GoogleUserInfo, tokens: GoogleTokens) =>
  invoke<string>("add_google_account", {
    email,
    displayName: name,
    picture,
    accessToken: tokens.access_token,
    refreshToken: tokens.refresh_token ?? "",
    expiry: tokens.expiry,
  });

export const switchGoogleAccount = (accountId: string) => invoke("switch_google_account", { accountId });

export const removeGoogleAccount = (accountId: string) => invoke("remove_google_account", { accountId });

/** Null while no account is active. Views use `withGoogleToken` instead. */
export const getValidGoogleToken = () => invoke<string | null>("get_valid_google_token");

export const refreshGoogleAccountToken = (accountId: string) =>
  invoke<{ access_token: string; expiry: number }>("refresh_google_account_token", { accountId });
