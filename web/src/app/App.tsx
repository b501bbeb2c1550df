import { useEffect, useErrorBoundary, useRef } from "preact/hooks";
import { errorText } from "../lib/errors";
import { useEvent } from "../lib/hooks";
import { moveFocus } from "../lib/keys";
import { prepareToQuit } from "../lib/quit";
import { reloadSettings, settingsError } from "../settings/store";
import { attempt, Button, EmptyState, Icon, Notice, Overlays, showError, showMenu, Spinner } from "../ui";
import { setBackEnds } from "../vault/backEnds";
import "./app.css";
import { busyViews, currentView, openSettings } from "./navigation";
import { confirmQuit, quit, quitOnCtrlQ } from "./quit";
import { backEnds, services, views, type Screen } from "./registry";

function showAppMenu(event: MouseEvent) {
  showMenu(event, [
    { label: "About Kvaro", icon: "info", run: () => openSettings("about") },
    "separator",
    { label: "Quit Kvaro", icon: "power", shortcut: "Ctrl+Q", run: quit },
  ]);
}

function Rail() {
  return (
    <nav class="rail" aria-label="Views" onKeyDown={(event) => moveFocus(event, "vertical")}>
      {views.map(({ id, label, icon }, index) => (
        <button
          key={id}
          class={index === views.length - 1 ? "rail-foot" : undefined}
          aria-current={id === currentView.value ? "page" : undefined}
          title={`${label} (Ctrl+${index + 1})`}
          onClick={() => (currentView.value = id)}
        >
          {busyViews.value[id] ? <Spinner /> : <Icon name={icon} size={20} />}
          {label}
        </button>
      ))}
      <button class="rail-menu" aria-haspopup="menu" aria-label="Kvaro menu" title="Kvaro menu" onClick={showAppMenu}>
        <Icon name="more" size={20} />
      </button>
    </nav>
  );
}

/** Mounted when first shown and only hidden afterwards, so that it keeps its state. */
function View({ id, label, Component }: Screen) {
  const [crash, retry] = useErrorBoundary();
  const shown = id === currentView.value;
  const visited = useRef(false);
  visited.current ||= shown;
  if (!visited.current) return null;

  return (
    <section class="view" aria-label={label} hidden={!shown}>
      {crash ? (
        <EmptyState icon="error" title="This view stopped working" actions={<Button onClick={retry}>Try again</Button>}>
          {errorText(crash)}
        </EmptyState>
      ) : (
        <Component />
      )}
    </section>
  );
}

function SettingsFailure() {
  if (settingsError.value === undefined) return null;
  return (
    <Notice
      tone="error"
      title="Your settings could not be loaded"
      actions={<Button onClick={reloadSettings}>Try again</Button>}
    >
      <p>{settingsError.value}</p>
      <p class="muted">The file is left as it is, and no change is saved until it can be read.</p>
    </Notice>
  );
}

function switchView(event: KeyboardEvent) {
  const view = views[Number(event.key) - 1];
  if (!view || !event.ctrlKey || event.altKey || document.querySelector("dialog[open]")) return;
  event.preventDefault();
  currentView.value = view.id;
}

async function start() {
  setBackEnds(backEnds);
  addEventListener("keydown", switchView);
  addEventListener("keydown", quitOnCtrlQ, { capture: true });
  addEventListener("unhandledrejection", (event) => showError(event.reason));
  await reloadSettings();
  for (const service of services) void attempt(service);
}

export function App() {
  useEvent("shell:quitting", prepareToQuit);
  useEvent("shell:confirm-quit", confirmQuit);
  useEffect(() => void start(), []);
  return (
    <>
      <Rail />
      <main>
        <SettingsFailure />
        {views.map((view) => (
          <View key={view.id} {...view} />
        ))}
      </main>
      <Overlays />
    </>
  );
}
