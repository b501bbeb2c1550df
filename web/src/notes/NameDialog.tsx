import { useLayoutEffect, useRef, useState } from "preact/hooks";
import { Dialog, showOverlay, TextField } from "../ui";
import { extensionOf, faultOf } from "./names";

interface NameQuestion {
  title: string;
  action: string;
  initial?: string;
  hint?: string;
  /** If it fails, the dialog says why and stays for another try. */
  use(name: string): Promise<unknown>;
}

function NameDialog({ title, action, initial = "", hint, use, close }: NameQuestion & { close: () => void }) {
  const [text, setText] = useState(initial);
  const input = useRef<HTMLInputElement>(null);
  useLayoutEffect(() => input.current!.setSelectionRange(0, initial.length - extensionOf(initial).length), []);

  const name = text.trim();
  const fault = name === initial ? undefined : faultOf(name);
  const run = () => use(name).then(() => close());
  return (
    <Dialog title={title} onClose={close} submit={{ label: action, run, disabled: !name || Boolean(fault) }}>
      <TextField label="Name" value={text} onChange={setText} hint={hint} error={fault} inputRef={input} />
    </Dialog>
  );
}

export const askName = (question: NameQuestion) => showOverlay((close) => <NameDialog {...question} close={close} />);
