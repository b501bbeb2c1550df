import type { ComponentChildren } from "preact";
import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import { errorText } from "../lib/errors";
import { Button } from "./Button";
import { TextField } from "./fields";
import { Modal, showOverlay } from "./overlays";
import { Notice } from "./status";

const firstField = "input:not([type=checkbox], [type=radio], :disabled), textarea:not(:disabled)";

interface DialogProps {
  title: string;
  wide?: boolean;
  onClose: () => void;
  /**
   * Makes the dialog a form, which Enter in a field sends. A failure of `run` is shown in the dialog. With `focused`
   * the button has the first focus, so that Enter alone sends it.
   */
  submit?: { label: string; run: () => unknown; disabled?: boolean; focused?: boolean };
  /** What `run`'s failure was about: when it changes, the failure no longer holds and goes. */
  failureCause?: unknown;
  /** Further buttons, after the one that closes. */
  actions?: ComponentChildren;
  /** Buttons at the footer's other end, which are no answer to the dialog. */
  aside?: ComponentChildren;
  children?: ComponentChildren;
}

export function Dialog({ title, wide, onClose, submit, failureCause, actions, aside, children }: DialogProps) {
  const [{ busy, error }, setState] = useState<{ busy?: boolean; error?: string }>({});
  const form = useRef<HTMLFormElement>(null);
  useEffect(() => setState(({ busy }) => ({ busy })), [failureCause]);

  // The browser would focus the first control, which may be a button in a list above the field, such as another
  // branch's Switch: the name typed there would then go nowhere, and Enter would press that button.
  useLayoutEffect(() => {
    if (form.current!.querySelector("[autofocus]")) return;
    form.current!.querySelector<HTMLElement>(firstField)?.focus();
  }, []);

  async function send(event: Event) {
    event.preventDefault();
    if (!submit || submit.disabled || busy) return;
    setState({ busy: true });
    try {
      await submit.run();
      setState({});
    } catch (failure) {
      setState({ error: errorText(failure) });
    }
  }

  return (
    <Modal class={wide ? "dialog wide" : "dialog"} aria-label={title} onClose={onClose}>
      <form ref={form} onSubmit={send}>
        <h2>{title}</h2>
        <div class="stack">{children}</div>
        {error && <Notice tone="error">{error}</Notice>}
        <footer class="row">
          <Button onClick={() => onClose()}>{submit || actions ? "Cancel" : "Close"}</Button>
          {actions}
          {submit && (
            <Button type="submit" variant="primary" busy={busy} disabled={submit.disabled} autofocus={submit.focused}>
              {submit.label}
            </Button>
          )}
          {aside && <div class="dialog-aside row grow">{aside}</div>}
        </footer>
      </form>
    </Modal>
  );
}

interface Question {
  title: string;
  message?: ComponentChildren;
}

interface Choice<T> {
  value: T;
  label: string;
  variant?: "primary" | "danger";
}

/** Resolves to the chosen value, or to undefined when the user cancels. */
export function choose<const T>({ title, message, choices }: Question & { choices: Choice<T>[] }) {
  return showOverlay<T | undefined>((close) => (
    <Dialog
      title={title}
      onClose={() => close(undefined)}
      actions={choices.map(({ value, label, variant }) => (
        <Button key={label} variant={variant} autofocus={variant === "primary"} onClick={() => close(value)}>
          {label}
        </Button>
      ))}
    >
      {message && <p class="muted">{message}</p>}
    </Dialog>
  ));
}

/** `action` is the verb on the button, such as "Delete". */
export async function confirm({ action, danger, ...question }: Question & { action: string; danger?: boolean }) {
  const choices: Choice<true>[] = [{ value: true, label: action, variant: danger ? "danger" : "primary" }];
  return (await choose({ ...question, choices })) ?? false;
}

interface Prompt {
  title: string;
  label: string;
  action: string;
  initial?: string;
  /** Says what is wrong with a text, if anything. */
  validate?: (text: string) => string | undefined;
}

function PromptDialog({
  title,
  label,
  action,
  initial = "",
  validate,
  close,
}: Prompt & { close: (text?: string) => void }) {
  const [text, setText] = useState(initial);
  const input = useRef<HTMLInputElement>(null);
  useLayoutEffect(() => input.current!.select(), []);

  const answer = text.trim();
  const error = answer ? validate?.(answer) : undefined;
  return (
    <Dialog
      title={title}
      onClose={close}
      submit={{ label: action, run: () => close(answer), disabled: !answer || Boolean(error) }}
    >
      <TextField label={label} value={text} onChange={setText} error={error} inputRef={input} />
    </Dialog>
  );
}

/** Resolves to a trimmed text that is not empty, or to undefined when the user cancels. */
export const prompt = (options: Prompt) =>
  showOverlay<string | undefined>((close) => <PromptDialog {...options} close={close} />);
