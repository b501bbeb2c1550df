import { signal } from "@preact/signals";
import { errorText } from "../lib/errors";

export type Tone = "info" | "success" | "warning" | "error";

export interface Toast {
  text: string;
  tone: Tone;
  /** What a program said, for whoever wants to look closer. */
  detail?: string;
}

const mostShown = 3;
const lifetimeMs = 5000;

export const toasts = signal<Toast[]>([]);

export function dismissToast(toast: Toast) {
  toasts.value = toasts.peek().filter((other) => other !== toast);
}

/** An error stays until it is dismissed; the others go by themselves, or with `dismissToast`. */
export function showToast(text: string, tone: Tone = "success", detail?: string): Toast {
  const toast = { text, tone, detail };
  toasts.value = [...toasts.peek().filter((other) => other.text !== text), toast].slice(-mostShown);
  if (tone !== "error") setTimeout(() => dismissToast(toast), lifetimeMs);
  return toast;
}

/** An error's sentence, and after a blank line what the program at fault said, if anything. */
export function splitDetail(text: string): [summary: string, detail?: string] {
  const [summary = "", ...rest] = text.split("\n\n");
  return rest.length ? [summary, rest.join("\n\n")] : [summary];
}

/** `context` says what failed, where the error's own text does not. */
export function showError(error: unknown, context?: string) {
  const [summary, detail] = splitDetail(errorText(error));
  showToast(context ? `${context}: ${summary}` : summary, "error", detail);
}

/** Runs an action, shows its failure, and resolves to whether it succeeded. */
export async function attempt(action: () => unknown, context?: string): Promise<boolean> {
  try {
    await action();
    return true;
  } catch (error) {
    showError(error, context);
    return false;
  }
}
