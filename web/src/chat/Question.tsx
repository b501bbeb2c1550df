import { useState } from "preact/hooks";
import type { ToolCall } from "../api";
import { Button, Checkbox, TextField } from "../ui";
import { asFields, asList, asText } from "./reply";
import { send } from "./store";

interface Answer {
  picked: string[];
  typed: string;
}

function readQuestions({ input }: ToolCall) {
  return asList(asFields(input).questions)
    .map(asFields)
    .map(({ question, options, multiSelect }) => ({
      text: asText(question),
      options: asList(options).map(asFields),
      takesSeveral: multiSelect === true,
    }));
}

export const isQuestion = (call: ToolCall) => call.name === "AskUserQuestion" && readQuestions(call).length > 0;

const wordsOf = ({ picked, typed }: Answer) => [...picked, typed.trim()].filter(Boolean).join(", ");

/** The form for a tool call in which the assistant asks the user. */
export function Question({ call }: { call: ToolCall }) {
  const questions = readQuestions(call);
  const [answers, setAnswers] = useState(questions.map((): Answer => ({ picked: [], typed: "" })));

  function submit() {
    const text = questions.map((question, index) => `${question.text} ${wordsOf(answers[index]!)}`).join("\n");
    // A call takes one result. Where the program has given it one already, the answer is an ordinary message.
    void send({ text, toolUseId: call.result == null ? call.id : undefined });
  }

  return (
    <div class="chat-question stack">
      {questions.map(({ text, options, takesSeveral }, index) => {
        const answer = answers[index]!;
        const update = (patch: Partial<Answer>) => setAnswers(answers.with(index, { ...answer, ...patch }));
        function pick(label: string, wanted: boolean) {
          const others = takesSeveral ? answer.picked.filter((other) => other !== label) : [];
          update({ picked: wanted ? [...others, label] : others });
        }
        return (
          <div role="group" aria-label={text}>
            <h3>{text}</h3>
            {options.map(({ label, description }) => (
              <Checkbox
                label={asText(label)}
                hint={asText(description)}
                value={answer.picked.includes(asText(label))}
                onChange={(wanted) => pick(asText(label), wanted)}
              />
            ))}
            <TextField
              label="Your own answer"
              hideLabel
              placeholder="Your own answer"
              value={answer.typed}
              onChange={(typed) => update({ typed })}
            />
          </div>
        );
      })}
      <Button variant="primary" disabled={!answers.every(wordsOf)} onClick={submit}>
        Answer
      </Button>
    </div>
  );
}
