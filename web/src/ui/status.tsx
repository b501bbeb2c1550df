import type { ComponentChildren } from "preact";
import { Icon, type IconName } from "./Icon";
import type { Tone } from "./toasts";

export const Spinner = ({ label = "Working" }: { label?: string }) => (
  <span class="spinner" role="progressbar" aria-label={label} />
);

/** `fraction` runs from 0 to 1. Without it, the bar only shows that work goes on. */
export function Progress({ label, fraction, detail }: { label: string; fraction?: number; detail?: string }) {
  const percent = fraction === undefined ? undefined : Math.round(fraction * 100);
  return (
    <div class="progress">
      <div class="row">
        <span class="grow">{label}</span>
        <span class="muted">{detail ?? (percent !== undefined && `${percent}%`)}</span>
      </div>
      <div role="progressbar" aria-label={label} aria-valuenow={percent}>
        <div style={{ width: `${percent ?? 30}%` }} />
      </div>
    </div>
  );
}

export const Badge = ({ tone = "info", children }: { tone?: Tone; children: ComponentChildren }) => (
  <span class={`badge tone-${tone}`}>{children}</span>
);

interface NoticeProps {
  tone?: Tone;
  title?: string;
  actions?: ComponentChildren;
  children: ComponentChildren;
}

/** A message about a state that lasts, shown where it matters. */
export function Notice({ tone = "info", title, actions, children }: NoticeProps) {
  return (
    <div class={`notice tone-${tone}`} role={tone === "error" ? "alert" : "status"}>
      <Icon name={tone} />
      <div class="grow selectable">
        {title && <h3>{title}</h3>}
        {children}
      </div>
      {actions && <div class="row">{actions}</div>}
    </div>
  );
}

interface EmptyStateProps {
  icon: IconName;
  title: string;
  actions?: ComponentChildren;
  children?: ComponentChildren;
}

export function EmptyState({ icon, title, actions, children }: EmptyStateProps) {
  return (
    <div class="empty-state">
      <Icon name={icon} size={52} />
      <h2>{title}</h2>
      {children && <p class="muted">{children}</p>}
      {actions && <div class="row">{actions}</div>}
    </div>
  );
}
