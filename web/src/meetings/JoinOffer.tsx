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
