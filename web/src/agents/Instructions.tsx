import { lazy } from "../ui";

const CodeEditor = lazy(async () => (await import("../editor/CodeEditor")).CodeEditor);

interface InstructionsProps {
  value: string;
  onChange: (text: string) => void;
  placeholder: string;
  readOnly?: boolean;
}

export const Instructions = (props: InstructionsProps) => (
  <section class="section">
    <h2>Instructions</h2>
    <CodeEditor label="Instructions" language="markdown" variant="field" {...props} />
  </section>
);
