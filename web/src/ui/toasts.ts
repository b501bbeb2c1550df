import { signal } from "@preact/signals";
import { errorText } from "../lib/errors";

export type Tone = "info" | "success" | "warning" | "error";

export interface Toast {
  text: string;
  tone: Tone;
}

const mostShown = 3;
const lifetimeMs = 5000;

export const toasts = signal<Toast[]>([]);

export function dismissToast(toast: Toast) {
  toasts.value = toasts.peek().filter((other) => other !== toast);
}

/** An error stays until it is dismissed; the others go by themselves, or with `dismissToast`. */
export function showToast(text: string, tone: Tone = "success"): Toast {
  const toast = { text, tone };
  toasts.value = [...toasts.peek().filter((other) => other.text !== text), toast].slice(-mostShown);
  if (tone !== "error") setTimeout(() => dismissToast(toast), lifetimeMs);
  return toast;
}

/** `context` says what failed, where the error's own text does not. */
export function showError(error: unknown, context?: string) {
  showToast(context ? `${context}: ${errorText(error)}` : errorText(error), "error");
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
