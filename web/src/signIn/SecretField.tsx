import type { ComponentProps } from "preact";
import { useState } from "preact/hooks";
import { Button, TextField } from "../ui";

export function SecretField(props: ComponentProps<typeof TextField>) {
  const [revealed, setRevealed] = useState(false);
  return (
    <TextField {...props} type={revealed ? "text" : "password"} autocomplete="off">
      <Button onClick={() => setRevealed(!revealed)}>{revealed ? "Hide" : "Show"}</Button>
    </TextField>
  );
}
