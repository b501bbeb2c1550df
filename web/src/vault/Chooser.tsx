import type { ComponentChildren } from "preact";
import { attempt, Dialog, Icon, ListRow, Section, showOverlay } from "../ui";
import { vaultChoices, type VaultChoice } from "./backEnds";
import "./chooser.css";
import { vault } from "./store";

function Choices({ onChoose }: { onChoose: (choice: VaultChoice) => void }) {
  const choices = vaultChoices();
  return (
    <div class="chooser-choices">
      <Section>
        {choices.map((choice) => (
          <ListRow
            key={choice.label}
            icon={choice.icon}
            title={choice.label}
            detail={choice.detail}
            onClick={() => onChoose(choice)}
          />
        ))}
      </Section>
    </div>
  );
}

/** Stands in for the notes while there is no vault, or while a `problem` keeps it shut. */
export function Chooser({ problem }: { problem?: ComponentChildren }) {
  return (
    <div class="chooser">
      <div class="stack">
        {problem || (
          <header>
            <Icon name="note" size={56} />
            <h1>Welcome to Kvaro</h1>
            <p class="muted">Your notes are plain Markdown files in a vault. Choose where yours should live.</p>
          </header>
        )}
        {problem && <h2>Or open another vault</h2>}
        <Choices onChoose={(choice) => attempt(choice.run)} />
      </div>
    </div>
  );
}

export async function switchVault() {
  const choice = await showOverlay<VaultChoice | void>((close) => (
    <Dialog title="Switch vault" onClose={close}>
      <p class="muted">
        Your notes in <span class="selectable">{vault.peek()?.workspace}</span> stay where they are.
      </p>
      <Choices onChoose={close} />
    </Dialog>
  ));
  await attempt(() => choice?.run());
}
