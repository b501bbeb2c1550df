import type { ComponentProps } from "preact";
import { useState } from "preact/hooks";
import { Icon, type IconName } from "./Icon";
import { Spinner } from "./status";
import { attempt } from "./toasts";

interface ButtonProps extends Omit<ComponentProps<"button">, "onClick" | "class" | "icon"> {
  variant?: "normal" | "primary" | "quiet" | "danger";
  icon?: IconName;
  busy?: boolean;
  /** While a returned promise is pending the button is busy, and its failure is shown. */
  onClick?: (event: MouseEvent) => unknown;
}

export function Button({ variant = "normal", icon, busy, onClick, children, ...rest }: ButtonProps) {
  const [running, setRunning] = useState(false);
  const waiting = busy || running;

  function click(event: MouseEvent) {
    // A busy button is not disabled, since that would take the focus from it.
    if (waiting) return event.preventDefault();
    const result = onClick?.(event);
    if (!(result instanceof Promise)) return;
    setRunning(true);
    void attempt(() => result).then(() => setRunning(false));
  }

  return (
    <button
      type="button"
      class={`button ${variant} ${children ? "" : "square"}`}
      aria-busy={waiting}
      onClick={click}
      {...rest}
    >
      {icon && <Icon name={icon} />}
      {children && <span>{children}</span>}
      {waiting && <Spinner />}
    </button>
  );
}

export function IconButton({ label, ...rest }: Omit<ButtonProps, "children"> & { icon: IconName; label: string }) {
  return <Button variant="quiet" aria-label={label} title={label} {...rest} />;
}
