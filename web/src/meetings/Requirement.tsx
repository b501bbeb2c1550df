import type { ComponentChildren } from "preact";
import { useRef } from "preact/hooks";
import { Badge, Button, Notice, Progress } from "../ui";
import type { Install, Step } from "./installs";

const megabytes = (bytes: number) => Math.round(bytes / 2 ** 20);

function StepProgress({ label, downloaded, total }: Step) {
  if (downloaded === undefined) return <Progress label={label} />;
  if (!total) return <Progress label={label} detail={`${megabytes(downloaded)} MB`} />;
  const detail = `${megabytes(downloaded)} of ${megabytes(total)} MB`;
  return <Progress label={label} fraction={downloaded / total} detail={detail} />;
}

export function Caption({ title, children }: { title: string; children: ComponentChildren }) {
  return (
    <div class="meeting-settings-caption grow">
      <h3>{title}</h3>
      <p class="muted selectable">{children}</p>
    </div>
  );
}

interface RequirementProps {
  title: string;
  detail: string;
  found?: boolean;
  /** Absent where this copy of Kvaro has nothing to install. */
  install?: Install;
  action: string;
  disabled?: boolean;
  onCancel?: () => unknown;
  /** How to get it by hand, where there is no install. */
  advice?: ComponentChildren;
}

/** Something that transcription needs: whether it is there, and the way to get it. */
export function Requirement({ title, detail, found, install, action, disabled, onCancel, advice }: RequirementProps) {
  const [step, error] = [install?.step.value, install?.error.value];
  const group = useRef<HTMLDivElement>(null);

  // Progress and failure appear below the button, which may be at the window's edge.
  async function start() {
    const reveal = () => requestAnimationFrame(() => group.current?.scrollIntoView({ block: "nearest" }));
    reveal();
    await install?.start();
    if (install?.error.peek()) reveal();
  }

  return (
    <div ref={group} class="stack" role="group" aria-label={title}>
      <div class="row">
        <Caption title={title}>{detail}</Caption>
        {!step && <Badge tone={found ? "success" : "warning"}>{found ? "Found" : "Missing"}</Badge>}
        {!step && !found && install && (
          <Button icon="download" aria-label={`${action} ${title.toLowerCase()}`} disabled={disabled} onClick={start}>
            {action}
          </Button>
        )}
        {step && onCancel && <Button onClick={onCancel}>Cancel</Button>}
      </div>
      {step && <StepProgress {...step} />}
      {!found && (install ? error && <Notice tone="error">{error}</Notice> : advice)}
    </div>
  );
}
