import type { ComponentChildren, ComponentProps, Ref } from "preact";
import { useId, useState } from "preact/hooks";
import * as api from "../api";
import { Button } from "./Button";
import { Icon } from "./Icon";
import { attempt } from "./toasts";

interface Labelled {
  label: string;
  /** Leaves the label to screen readers, where the surroundings already say it. */
  hideLabel?: boolean;
  hint?: ComponentChildren;
  error?: string;
}

interface FieldProps extends Labelled {
  layout?: "stacked" | "switch" | "checkbox";
  /** Draws the control, which must take the given attributes. */
  children: (attributes: { id: string; "aria-describedby": string; "aria-invalid": boolean }) => ComponentChildren;
}

function Field({ label, hideLabel, hint, error, layout = "stacked", children }: FieldProps) {
  const id = useId();
  const noteId = `${id}-note`;
  return (
    <div class={`field field-${layout}`}>
      <label for={id} class={hideLabel ? "visually-hidden" : undefined}>
        {label}
      </label>
      {children({ id, "aria-describedby": noteId, "aria-invalid": Boolean(error) })}
      {(error || hint) && (
        <p id={noteId} class={error ? "field-error" : "muted"}>
          {error || hint}
        </p>
      )}
    </div>
  );
}

type TextProps = Labelled &
  Omit<ComponentProps<"input">, "value" | "onChange" | "label" | "ref"> & {
    value: string;
    /** Called for every keystroke. */
    onChange: (value: string) => void;
    inputRef?: Ref<HTMLInputElement>;
  };

/** Children, such as a button, stand beside the input. */
export function TextField({ label, hideLabel, hint, error, onChange, inputRef, children, ...rest }: TextProps) {
  return (
    <Field {...{ label, hideLabel, hint, error }}>
      {(attributes) => (
        <div class="row">
          <input
            ref={inputRef}
            spellcheck={false}
            onInput={(event) => onChange(event.currentTarget.value)}
            {...attributes}
            {...rest}
          />
          {children}
        </div>
      )}
    </Field>
  );
}

export function FolderField(props: TextProps) {
  async function browse() {
    const folder = await api.pickFolder(props.label, props.value || undefined);
    if (folder !== null) props.onChange(folder);
  }
  return (
    <TextField {...props}>
      <Button onClick={browse} disabled={props.disabled}>
        Browse…
      </Button>
    </TextField>
  );
}

interface ChoiceProps<T> extends Labelled {
  value: T;
  /** While a returned promise is pending the new value is shown. Its failure is reported. */
  onChange: (value: T) => unknown;
  disabled?: boolean;
}

function useChoice<T>({ value, onChange }: ChoiceProps<T>) {
  const [pending, setPending] = useState<{ value: T }>();
  async function pick(picked: T) {
    const mine = { value: picked };
    setPending(mine);
    await attempt(() => onChange(picked));
    setPending((latest) => (latest === mine ? undefined : latest));
  }
  return [pending ? pending.value : value, pick] as const;
}

export interface Option<T extends string = string> {
  value: T;
  label: string;
}

export function Select<T extends string>(props: ChoiceProps<T> & { options: readonly Option<T>[] }) {
  const [value, pick] = useChoice(props);
  // A stored value that is not on offer is still shown for what it is.
  const known = props.options.some((option) => option.value === value);
  const options = known ? props.options : [...props.options, { value, label: value }];
  return (
    <Field {...props}>
      {(attributes) => (
        <div class="select">
          <select
            value={value}
            disabled={props.disabled}
            onChange={(event) => pick(event.currentTarget.value as T)}
            {...attributes}
          >
            {options.map((option) => (
              <option key={option.value} value={option.value}>
                {option.label}
              </option>
            ))}
          </select>
          <Icon name="chevron-down" />
        </div>
      )}
    </Field>
  );
}

function Toggle(props: ChoiceProps<boolean> & { role: "switch" | "checkbox" }) {
  const [checked, pick] = useChoice(props);
  return (
    <Field {...props} layout={props.role}>
      {(attributes) => (
        <input
          type="checkbox"
          role={props.role}
          checked={checked}
          disabled={props.disabled}
          onChange={() => pick(!checked)}
          {...attributes}
        />
      )}
    </Field>
  );
}

/** For what takes effect at once. */
export const Switch = (props: ChoiceProps<boolean>) => <Toggle {...props} role="switch" />;

/** For picking several of a list, or for what waits until a form is sent. */
export const Checkbox = (props: ChoiceProps<boolean>) => <Toggle {...props} role="checkbox" />;
