export const splitPath = (path: string) => path.split("/").filter(Boolean);

export const baseName = (path: string) => splitPath(path).at(-1) ?? path;

export const parentPath = (path: string) => path.replace(/\/[^/]+\/*$/, "") || "/";

export const joinPath = (folder: string, name: string) => (folder.endsWith("/") ? folder : `${folder}/`) + name;
