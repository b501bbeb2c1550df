import type { ComponentChildren, ComponentType } from "preact";
import { useState } from "preact/hooks";
import { useAsync, type Async } from "../lib/hooks";
import { Button } from "./Button";
import { Notice, Spinner } from "./status";

/** Shows a spinner, then either the value or the failure with a way to try again. */
export function Loaded<T>({ state, children }: { state: Async<T>; children: (value: T) => ComponentChildren }) {
  if (state.error !== undefined) {
    return (
      <Notice tone="error" actions={<Button onClick={state.reload}>Try again</Button>}>
        {state.error}
      </Notice>
    );
  }
  if (state.loading && state.value === undefined) {
    return (
      <div class="loading">
        <Spinner label="Loading" />
      </div>
    );
  }
  return <>{children(state.value as T)}</>;
}

/** A component whose code is fetched when it is first shown. */
export function lazy<Props extends object>(load: () => Promise<ComponentType<Props>>): ComponentType<Props> {
  let Ready: ComponentType<Props> | undefined;
  function Pending(props: Props) {
    const state = useAsync(async () => (Ready = await load()));
    return <Loaded state={state}>{(Component) => <Component {...props} />}</Loaded>;
  }
  return (props) => {
    // Chosen once for each use, since changing it would throw away the component's state.
    const [Component] = useState(() => Ready ?? Pending);
    return <Component {...props} />;
  };
}
