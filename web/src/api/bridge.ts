/** What the shell's page scripts offer. Nothing outside this folder touches it. */
interface Shell {
  core: {
    invoke(command: string, args?: object, options?: { signal?: AbortSignal }): Promise<unknown>;
    assetUrl(path: string): string;
  };
  event: { listen(name: string, handler: (payload: never) => void): Promise<() => void> };
  dialog: { open(options: object): Promise<unknown> };
  opener: { openUrl(url: string): Promise<void> };
}

declare global {
  const __KVARO__: Shell;
}

/** The payload of each event, by name. Every feature's file adds its own, as `shell.ts` does. */
export interface Events {}

/**
 * Runs a command of the back end. A failure rejects with its text. Once `signal` aborts, the call rejects with its
 * reason and the back end stops the command's work: for what no one will read, such as a listing whose view has gone.
 */
export function invoke<Reply = void>(command: string, args: object = {}, signal?: AbortSignal): Promise<Reply> {
  return __KVARO__.core.invoke(command, args, { signal }) as Promise<Reply>;
}

/** Resolves, once no event can be missed any more, to the function that stops listening. */
export function listen<Name extends keyof Events>(name: Name, handler: (payload: Events[Name]) => void) {
  return __KVARO__.event.listen(name, handler);
}
