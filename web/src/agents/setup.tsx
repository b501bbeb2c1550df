import { signal, type ReadonlySignal } from "@preact/signals";
import { useEffect } from "preact/hooks";
import * as api from "../api";
import { attempt, Badge, Button, EmptyState, Section, showToast, Spinner } from "../ui";
import "./agents.css";

const pollMs = 3000;
/** About ten minutes, so that an abandoned set-up does not slow saving for good. */
const mostPolls = 200;

const status = signal<api.ClaudeCliStatus>();
/** Set while a set-up is awaited. */
const pollTimer = signal<ReturnType<typeof setTimeout>>();
let asking: Promise<api.ClaudeCliStatus> | undefined;

/** Undefined until it has been asked for. */
export const assistantStatus: ReadonlySignal<api.ClaudeCliStatus | undefined> = status;

function stopWaiting() {
  clearTimeout(pollTimer.peek());
  pollTimer.value = undefined;
}

async function ask() {
  asking ??= api.checkClaudeStatus().finally(() => (asking = undefined));
  const { authenticated } = (status.value = await asking);
  if (authenticated) stopWaiting();
  return authenticated;
}

/** Resolves to whether the assistant can be used. Asking is slow, so a yes is remembered. */
export const checkAssistant = async () => status.peek()?.authenticated || ask();

function awaitSetup(pollsLeft: number) {
  const timer = setTimeout(async () => {
    const answered = await attempt(async () => (await ask()) && showToast("The assistant is ready."));
    if (pollTimer.peek() !== timer) return;
    if (answered && pollsLeft > 1) awaitSetup(pollsLeft - 1);
    else stopWaiting();
  }, pollMs);
  pollTimer.value = timer;
}

async function startSetup() {
  await api.runClaudeSetup();
  stopWaiting();
  awaitSetup(mostPolls);
}

function describe({ installed, authenticated }: api.ClaudeCliStatus) {
  if (authenticated) return { title: "Ready", text: "Claude Code is installed and signed in." };
  const state = installed
    ? {
        title: "Sign in to the assistant",
        text: "Claude Code is installed, but not signed in. Signing in opens a terminal and your browser.",
      }
    : {
        title: "Set up the assistant",
        text: "The assistant needs Claude Code, which is not installed. A terminal will install it and sign you in.",
      };
  return pollTimer.value
    ? { ...state, text: "Follow the steps in the terminal. Kvaro notices when you are done." }
    : state;
}

function Actions({ installed, authenticated }: api.ClaudeCliStatus) {
  if (pollTimer.value) {
    return (
      <>
        <Spinner label="Waiting for the set-up" />
        <Button onClick={stopWaiting}>Stop waiting</Button>
      </>
    );
  }
  return (
    <>
      {!authenticated && (
        <Button variant="primary" onClick={startSetup}>
          {installed ? "Sign in" : "Install"}
        </Button>
      )}
      <Button onClick={ask}>Check again</Button>
    </>
  );
}

/** Shows nothing unless the assistant is known to need setting up. */
export function AssistantSetup() {
  if (!status.value || status.value.authenticated) return null;
  const { title, text } = describe(status.value);
  return (
    <EmptyState icon="terminal" title={title} actions={<Actions {...status.value} />}>
      {text}
    </EmptyState>
  );
}

export function AssistantStatusSection() {
  useEffect(() => void (status.peek() || attempt(ask)), []);
  const known = status.value;
  const badge = known && (
    <Badge tone={known.authenticated ? "success" : "warning"}>
      {known.authenticated ? "Ready" : known.installed ? "Signed out" : "Not installed"}
    </Badge>
  );
  return (
    <Section title="Claude Code" actions={badge}>
      <div class="row agents-status">
        <p class="grow muted">{known ? describe(known).text : "Checking…"}</p>
        {known && <Actions {...known} />}
      </div>
    </Section>
  );
}
