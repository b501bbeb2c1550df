import type { ComponentChildren } from "preact";
import { moveFocus } from "../lib/keys";
import type { Option } from "./fields";
import { Icon, type IconName } from "./Icon";

interface Headed {
  title: string;
  description?: ComponentChildren;
  actions?: ComponentChildren;
  children: ComponentChildren;
}

function Header({ level: Heading, title, description, actions }: Partial<Headed> & { level: "h1" | "h2" }) {
  return (
    <header class="row">
      <div class="grow">
        <Heading>{title}</Heading>
        {description && <p class="muted">{description}</p>}
      </div>
      {actions}
    </header>
  );
}

/** A scrolling column of readable width under a title. */
export function Page({ children, ...header }: Headed) {
  return (
    <div class="page">
      <div>
        <Header level="h1" {...header} />
        {children}
      </div>
    </div>
  );
}

/** A card of fields or list rows, with a rule between them. */
export function Section({ children, ...header }: Partial<Headed>) {
  return (
    <section class="section">
      {header.title && <Header level="h2" {...header} />}
      <div class="card">{children}</div>
    </section>
  );
}

interface ListRowProps {
  title: ComponentChildren;
  detail?: ComponentChildren;
  icon?: IconName;
  /** Stands in place of the icon, such as a person's picture. */
  lead?: ComponentChildren;
  selected?: boolean;
  onClick?: () => void;
  /** Badges and controls at the row's end. */
  children?: ComponentChildren;
}

export function ListRow({ title, detail, icon, lead, selected, onClick, children }: ListRowProps) {
  const Main = onClick ? "button" : "div";
  return (
    <div class="list-row row">
      <Main class="row grow" type={onClick && "button"} aria-current={selected} onClick={onClick}>
        {lead ?? (icon && <Icon name={icon} />)}
        <span class="grow">
          <span class="truncate">{title}</span>
          {detail && <small class="truncate muted">{detail}</small>}
        </span>
      </Main>
      {children}
    </div>
  );
}

interface TabsProps<T extends string> {
  label: string;
  tabs: readonly Option<T>[];
  value: T;
  onChange: (value: T) => void;
}

export function Tabs<T extends string>({ label, tabs, value, onChange }: TabsProps<T>) {
  return (
    <div class="tabs" role="tablist" aria-label={label} onKeyDown={(event) => moveFocus(event, "horizontal")?.click()}>
      {tabs.map((tab) => (
        <button
          key={tab.value}
          type="button"
          role="tab"
          aria-selected={tab.value === value}
          tabIndex={tab.value === value ? 0 : -1}
          onClick={() => onChange(tab.value)}
        >
          {tab.label}
        </button>
      ))}
    </div>
  );
}
