import { signal } from "@preact/signals";
import { createContext, type ComponentChildren, type TargetedPointerEvent } from "preact";
import { useContext, useRef } from "preact/hooks";
import { IconButton } from "../ui";
import "./workspace.css";

/** `outward` is the direction in which a pane's divider moves to widen it. */
const sides = {
  tree: { name: "files", icon: "pane-left", min: 150, max: 480, outward: 1 },
  chat: { name: "chat", icon: "pane-right", min: 240, max: 720, outward: -1 },
} as const;

type Side = keyof typeof sides;

const panes = {
  tree: { open: signal(true), width: signal(250) },
  chat: { open: signal(true), width: signal(360) },
};

const CurrentSide = createContext<Side | undefined>(undefined);

function PaneToggle({ side }: { side: Side }) {
  const { open } = panes[side];
  const { icon, name } = sides[side];
  return (
    <IconButton
      icon={icon}
      label={`${open.value ? "Hide" : "Show"} ${name}`}
      onClick={() => (open.value = !open.value)}
    />
  );
}

function SidePane({ side, children }: { side: Side; children: ComponentChildren }) {
  const { name, min, max, outward } = sides[side];
  const { open, width } = panes[side];
  const element = useRef<HTMLElement>(null);

  // From the width on screen, which in a narrow window is less than the one asked for.
  const moveDivider = (distance: number) =>
    (width.value = Math.min(max, Math.max(min, element.current!.offsetWidth + distance * outward)));

  function drag({ currentTarget: divider, pointerId, clientX }: TargetedPointerEvent<HTMLElement>) {
    if (!divider.hasPointerCapture(pointerId)) return;
    const { left, right } = element.current!.getBoundingClientRect();
    moveDivider(clientX - (outward > 0 ? right : left));
  }

  function nudge({ key }: KeyboardEvent) {
    if (key === "ArrowLeft") moveDivider(-16);
    if (key === "ArrowRight") moveDivider(16);
  }

  return (
    <>
      <aside
        ref={element}
        class={`side-pane side-${side}`}
        aria-label={name}
        hidden={!open.value}
        style={{ flexBasis: `${width.value}px`, minWidth: `${min}px` }}
      >
        <CurrentSide.Provider value={side}>{children}</CurrentSide.Provider>
        <div
          class="divider"
          role="separator"
          tabIndex={0}
          aria-label={`Resize ${name}`}
          aria-orientation="vertical"
          aria-valuemin={min}
          aria-valuemax={max}
          aria-valuenow={width.value}
          onPointerDown={(event) => event.currentTarget.setPointerCapture(event.pointerId)}
          onMouseDown={(event) => event.preventDefault() /* Or dragging would select text. */}
          onPointerMove={drag}
          onKeyDown={nudge}
        />
      </aside>
      {!open.value && (
        <div class={`side-strip side-${side}`}>
          <PaneToggle side={side} />
        </div>
      )}
    </>
  );
}

/** The editor between two panes that can be resized and put away. A pane that is put away keeps its state. */
export function Workspace({ tree, editor, chat }: Partial<Record<Side | "editor", ComponentChildren>>) {
  return (
    <div class="workspace">
      {tree && <SidePane side="tree">{tree}</SidePane>}
      <div class="main-pane">{editor}</div>
      {chat && <SidePane side="chat">{chat}</SidePane>}
    </div>
  );
}

/** The bar at the top of a pane, with the pane's actions as children. In a side pane it adds the button that hides it. */
export function PaneHeader({ title, children }: { title: ComponentChildren; children?: ComponentChildren }) {
  const side = useContext(CurrentSide);
  return (
    <header class="pane-header">
      <h2 class="grow truncate">{title}</h2>
      {children}
      {side && <PaneToggle side={side} />}
    </header>
  );
}
