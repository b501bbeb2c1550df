import { invoke } from "./bridge";

declare module "./bridge" {
  interface Events {
    "shell:quitting": null;
    "shell:files-dropped": { paths: string[]; x: number; y: number };
  }
}

export const appVersion = () => invoke<string>("plugin:app|version");

export const readyToQuit = () => invoke("plugin:event|emit", { event: "page:ready-to-quit", payload: null });

/** The address under which the page can load a local file. */
export const assetUrl = (path: string) => __KVARO__.core.assetUrl(path);

/** Hands a web, mail or telephone link to the user's own program for it. */
export const openUrl = (url: string) => __KVARO__.opener.openUrl(url);

/** Resolves to null when the user cancels. */
export const pickFolder = (title: string, defaultPath?: string) =>
  __KVARO__.dialog.open({ directory: true, title, defaultPath }) as Promise<string | null>;
