import { invoke } from "./bridge";

/** A script that Quit would stop. */
export interface RunningScript {
  /** "test" for a test of a script, which keeps no history. */
  scheduleId: string;
  /** Empty for a test. */
  name: string;
}

declare module "./bridge" {
  interface Events {
    /** From the window, with the key presses that it has given the page. */
    "shell:quitting": { keysSent: number } | null;
    /** Quit was asked for while these run. */
    "shell:confirm-quit": { scripts: RunningScript[] };
    "shell:files-dropped": { paths: string[]; x: number; y: number };
  }
}

export const appVersion = () => invoke<string>("plugin:app|version");

/**
 * Quit, as from the tray, so that "shell:quitting" follows. While a script runs, and unless `stopScripts`,
 * "shell:confirm-quit" comes instead. Resolves to whether Kvaro quits.
 */
export const quitApp = (stopScripts = false) => invoke<boolean>("quit_app", { stopScripts });

export const readyToQuit = () => invoke("plugin:event|emit", { event: "page:ready-to-quit", payload: null });

/** The address under which the page can load a local file. */
export const assetUrl = (path: string) => __KVARO__.core.assetUrl(path);

/** Hands a web, mail or telephone link to the user's own program for it. */
export const openUrl = (url: string) => __KVARO__.opener.openUrl(url);

/** Resolves to null when the user cancels. */
export const pickFolder = (title: string, defaultPath?: string) =>
  __KVARO__.dialog.open({ directory: true, title, defaultPath }) as Promise<string | null>;
