import type { IconName } from "../ui";
import type { Vault, VaultKind } from "./vault";

/** A way to come by a vault, as the chooser offers it. */
export interface VaultChoice {
  label: string;
  detail: string;
  icon: IconName;
  /** Asks whatever it needs to know, and ends in `selectVault` unless the user cancels. */
  run(): Promise<unknown>;
}

export interface BackEnd {
  load(workspace: string): Promise<Vault>;
  choices: VaultChoice[];
}

let table: Partial<Record<VaultKind, BackEnd>> = {};

/** The app hands over the back ends before anything is drawn: the vault knows none of them itself. */
export function setBackEnds(backEnds: Partial<Record<VaultKind, BackEnd>>) {
  table = backEnds;
}

export const backEndOf = (kind: VaultKind) => table[kind];

/** In the order of the back ends. */
export const vaultChoices = () => Object.values(table).flatMap((backEnd) => backEnd.choices);
