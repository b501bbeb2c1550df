import { signal, type ReadonlySignal } from "@preact/signals";
import * as api from "../api";
import { errorText } from "../lib/errors";
import { createPkcePair } from "../lib/pkce";
import { reloadSettings } from "../settings/store";

type State =
  | { step: "idle"; failure?: string }
  | { step: "starting" }
  | { step: "waiting"; url: string; cancel(): void; unopened?: string }
  | { step: "finishing" };

/** One visit to a service's consent page. */
export interface Consent {
  url: string;
  /** Starts to listen for what the browser brings back. */
  listen(onCode: (code: string) => void, onError: (error: string) => void): Promise<() => void>[];
  /** Trades the code for tokens, and stores them. */
  redeem(code: string, verifier: string): Promise<void>;
}

export interface SignIn {
  state: ReadonlySignal<State>;
  /** It never rejects: see `state`. */
  start(): Promise<void>;
}

/** A token is renewed a minute early, so that it does not run out on its way. */
export const isFresh = (expirySeconds = 0) => expirySeconds - 60 > Date.now() / 1000;

const refusal = (error: string) =>
  error === "access_denied" ? "Access was not granted in the browser, so no account was added." : error;

/**
 * A sign-in through the browser, kept outside the view so that it goes on while the user looks elsewhere.
 * `noClient` is the failure for want of the credentials by which the service knows Kvaro.
 */
export function createSignIn(prepare: (challenge: string) => Promise<Consent>, noClient: string): SignIn {
  const state = signal<State>({ step: "idle" });

  /** Resolves to the code, or to undefined when the user cancels. */
  function ask({ url, listen }: Consent) {
    let listeners: Promise<() => void>[] = [];
    return new Promise<string | undefined>((resolve, reject) => {
      listeners = listen(resolve, (error) => reject(refusal(error)));
      const waiting = { step: "waiting", url, cancel: () => resolve(undefined) } as const;
      state.value = waiting;
      // The user may still open the address by hand, so a browser that does not start ends nothing.
      const unopened = (error: unknown) => {
        if (state.peek() === waiting) state.value = { ...waiting, unopened: errorText(error) };
      };
      Promise.all(listeners)
        .then(async () => {
          try {
            await api.openUrl(url);
          } catch (error) {
            unopened(error);
          }
        })
        .catch(reject);
    }).finally(() => listeners.forEach(async (listening) => (await listening)()));
  }

  async function authorise() {
    // Waits for credentials that were typed a moment ago to be saved.
    await reloadSettings();
    const { verifier, challenge } = await createPkcePair();
    const consent = await prepare(challenge);
    // Only the back end knows whether the installation brings credentials of its own.
    if (!new URL(consent.url).searchParams.get("client_id")) throw new Error(noClient);

    const code = await ask(consent);
    if (code === undefined) return;
    state.value = { step: "finishing" };
    await consent.redeem(code, verifier);
  }

  async function start() {
    state.value = { step: "starting" };
    try {
      await authorise();
      state.value = { step: "idle" };
    } catch (error) {
      state.value = { step: "idle", failure: errorText(error) };
    }
  }

  return { state, start };
}
