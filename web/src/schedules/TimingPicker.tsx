import { Select, TextField, type Option } from "../ui";
import { defaultTiming, ordinal, translate, weekdays, type Frequency, type Timing } from "./timing";

const frequencies: Option<Frequency>[] = [
  { value: "minutes", label: "Every few minutes" },
  { value: "hours", label: "Every few hours" },
  { value: "daily", label: "Daily" },
  { value: "weekly", label: "Weekly" },
  { value: "monthly", label: "Monthly" },
];
const daysOfWeek = weekdays.map((label, index) => ({ value: String(index), label }));
const daysOfMonth = Array.from({ length: 31 }, (_, index) => ({ value: String(index + 1), label: ordinal(index + 1) }));

export function TimingPicker({ value, onChange }: { value: Timing; onChange: (timing: Timing) => void }) {
  const { frequency } = value;
  const { cron, wording, error } = translate(value);
  const bind = <Key extends keyof Timing>(key: Key) => ({
    value: value[key],
    onChange: (text: Timing[Key]) => onChange({ ...value, [key]: text }),
  });

  return (
    <div class="schedules-timing">
      <Select label="Repeat" options={frequencies} {...bind("frequency")} />
      {frequency === "weekly" && <Select label="Day of the week" options={daysOfWeek} {...bind("weekday")} />}
      {frequency === "monthly" && <Select label="Day of the month" options={daysOfMonth} {...bind("day")} />}
      {frequency === "minutes" || frequency === "hours" ? (
        <TextField label={`Interval in ${frequency}`} error={error} {...bind(frequency)} />
      ) : (
        <TextField label="Time" placeholder={defaultTiming.time} error={error} {...bind("time")} />
      )}
      {cron && (
        <p class="muted">
          {wording} · <span class="mono selectable">{cron}</span>
          {frequency === "monthly" && Number(value.day) > 28 && " · Months without that day are skipped."}
        </p>
      )}
    </div>
  );
}
