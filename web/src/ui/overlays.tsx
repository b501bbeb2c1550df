import { signal } from "@preact/signals";
import { Fragment, type ComponentChildren, type ComponentProps } from "preact";
import { useLayoutEffect, useRef } from "preact/hooks";
import { IconButton } from "./Button";
import { Notice } from "./status";
import { dismissToast, toasts } from "./toasts";

const overlays = signal<{ content: ComponentChildren }[]>([]);
const openModals = signal<HTMLDialogElement[]>([]);

/** Shows a dialog or menu until it calls `close`, and resolves to what that was given. */
export function showOverlay<T = void>(draw: (close: (result: T) => void) => ComponentChildren): Promise<T> {
  return new Promise((resolve) => {
    const overlay = {
      content: draw((result) => {
        overlays.value = overlays.peek().filter((other) => other !== overlay);
        resolve(result);
      }),
    };
    overlays.value = [...overlays.peek(), overlay];
  });
}

function Toasts() {
  return (
    <div class="toasts" aria-live="polite">
      {toasts.value.map((toast) => (
        <Notice
          key={toast.text}
          tone={toast.tone}
          actions={<IconButton icon="close" label="Dismiss" onClick={() => dismissToast(toast)} />}
        >
          {toast.text}
          {toast.detail && (
            <details class="toast-detail">
              <summary>Details</summary>
              <pre>{toast.detail}</pre>
            </details>
          )}
        </Notice>
      ))}
    </div>
  );
}

/** Holds the focus while it is mounted, and gives it back afterwards. Escape calls `onClose`. */
export function Modal({
  onClose,
  children,
  ...rest
}: Omit<ComponentProps<"dialog">, "onClose"> & { onClose: () => void }) {
  const element = useRef<HTMLDialogElement>(null);

  useLayoutEffect(() => {
    const dialog = element.current!;
    dialog.showModal();
    openModals.value = [...openModals.peek(), dialog];
    return () => {
      dialog.close();
      openModals.value = openModals.peek().filter((other) => other !== dialog);
    };
  }, []);

  function cancel(event: Event) {
    event.preventDefault();
    onClose();
  }

  // Everything outside the topmost modal is covered and inert, so the toasts move into it.
  return (
    <dialog ref={element} onCancel={cancel} {...rest}>
      {children}
      {openModals.value.at(-1) === element.current && <Toasts />}
    </dialog>
  );
}

export function Overlays() {
  return (
    <>
      {overlays.value.map((overlay) => (
        <Fragment key={overlay}>{overlay.content}</Fragment>
      ))}
      {openModals.value.length === 0 && <Toasts />}
    </>
  );
}
