import { Button, Dialog, Notice, showOverlay } from "../ui";
import { joins, replacementWarning, type JoinTarget } from "./joins";

/** No button takes Enter: the dialog comes unasked, perhaps while the user types. */
function JoinOffer({ title, close }: { title: string; close: (accepted: boolean) => void }) {
  // Reading it redraws the warning when another offer is taken meanwhile.
  void joins.value;
  const warning = replacementWarning();
  return (
    <Dialog
      title={`“${title}” has begun`}
      onClose={() => close(false)}
      actions={
        <Button variant={warning ? "danger" : "primary"} onClick={() => close(true)}>
          Send notetaker
        </Button>
      }
    >
      <p class="muted">Shall the notetaker join it?</p>
      {warning && <Notice tone="warning">{warning}</Notice>}
    </Dialog>
  );
}

/** Resolves to whether the user wants the notetaker there. The question is withdrawn when the meeting is over. */
export async function offerJoin({ title, endMs = Infinity }: JoinTarget) {
  let watch: ReturnType<typeof setInterval> | undefined;
  const accepted = await showOverlay<boolean>((close) => {
    watch = setInterval(() => Date.now() >= endMs && close(false), 1000);
    return <JoinOffer title={title} close={close} />;
  });
  clearInterval(watch);
  return accepted;
}

interface RequestProps {
  target: JoinTarget;
  /** Whether the request gave the meeting's name, which is otherwise made up from the link. */
  named: boolean;
  /** What the back end said: the page forgets its meetings when it is loaded again. */
  meetingInProgress: boolean;
}

/** The link is shown whole: the user has to see where the notetaker would go, since any web page can send one. */
function JoinRequestDialog({
  target,
  named,
  meetingInProgress,
  close,
}: RequestProps & { close: (accepted: boolean) => void }) {
  void joins.value;
  const warning =
    replacementWarning() ??
    (meetingInProgress ? "Kvaro is in another meeting. It then leaves that one and ends its recording." : undefined);
  return (
    <Dialog
      title="Join this meeting?"
      onClose={() => close(false)}
      actions={
        <Button variant={warning ? "danger" : "primary"} onClick={() => close(true)}>
          {warning ? "Leave and join" : "Send notetaker"}
        </Button>
      }
    >
      <p class="muted">
        A link or another program asks Kvaro to send the notetaker to {named ? `“${target.title}”` : "this meeting"}:
      </p>
      <p>
        <code>{target.url}</code>
      </p>
      {warning && <Notice tone="warning">{warning}</Notice>}
    </Dialog>
  );
}

/** Resolves to whether the user agrees to a join that this page did not start. Focus starts on Cancel. */
export const askToJoin = (request: RequestProps) =>
  showOverlay<boolean>((close) => <JoinRequestDialog {...request} close={close} />);
