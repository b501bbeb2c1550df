import { moveFocus } from "../lib/keys";
import { IconButton } from "./Button";
import { Icon, type IconName } from "./Icon";
import { Modal, showOverlay } from "./overlays";
import { attempt } from "./toasts";

export interface MenuItem {
  label: string;
  icon?: IconName;
  danger?: boolean;
  disabled?: boolean;
  /** For an item that is on or off. */
  checked?: boolean;
  /** The keys that do the same, as "Ctrl+Q". */
  shortcut?: string;
  /** Its failure is shown. */
  run: () => unknown;
}

type MenuEntry = MenuItem | "separator";

/** Opens towards the middle of the window, where there is most room. */
function placeBeside({ left, right, top, bottom }: DOMRect) {
  return {
    ...(left < innerWidth / 2 ? { left: `${left}px` } : { right: `${innerWidth - right}px` }),
    ...(top < innerHeight / 2 ? { top: `${bottom + 4}px` } : { bottom: `${innerHeight - top + 4}px` }),
  };
}

/**
 * The tooltip of what was clicked, such as a row's name, would otherwise appear over the menu's first item: the
 * pointer has not left that element for the window's sake, though the menu covers it.
 */
function hideTitles(target: Element) {
  const titled: [Element, string][] = [];
  for (let element: Element | null = target; element; element = element.parentElement) {
    const title = element.getAttribute("title");
    if (title === null) continue;
    titled.push([element, title]);
    element.removeAttribute("title");
  }
  return () =>
    titled.forEach(([element, title]) => element.hasAttribute("title") || element.setAttribute("title", title));
}

/** Opens a menu at the pointer for a "contextmenu" event, and otherwise at the element that was clicked. */
export function showMenu(event: MouseEvent, entries: MenuEntry[]) {
  event.preventDefault();
  event.stopPropagation();
  const anchor =
    event.type === "contextmenu"
      ? new DOMRect(event.clientX, event.clientY)
      : (event.currentTarget as Element).getBoundingClientRect();
  const restoreTitles = hideTitles(event.target as Element);

  void showOverlay<MenuItem | void>((close) => (
    <Modal
      class="menu"
      role="menu"
      style={placeBeside(anchor)}
      onClose={close}
      onClick={(click) => click.target === click.currentTarget && close()}
      onKeyDown={(key) => moveFocus(key, "vertical")}
    >
      {entries.map((entry) =>
        entry === "separator" ? (
          <hr />
        ) : (
          <button
            type="button"
            role={entry.checked === undefined ? "menuitem" : "menuitemcheckbox"}
            aria-checked={entry.checked}
            class={entry.danger ? "row tone-error" : "row"}
            disabled={entry.disabled}
            onClick={() => close(entry)}
          >
            {entry.icon && <Icon name={entry.icon} />}
            <span class="grow">{entry.label}</span>
            {entry.shortcut && <kbd class="muted">{entry.shortcut}</kbd>}
            {entry.checked && <Icon name="check" />}
          </button>
        ),
      )}
    </Modal>
  )).then((item) => {
    restoreTitles();
    return attempt(() => item?.run());
  });
}

export function Menu({ label, items }: { label: string; items: MenuEntry[] }) {
  return <IconButton icon="more" label={label} aria-haspopup="menu" onClick={(event) => showMenu(event, items)} />;
}
