import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import * as api from "../api";
import { errorText } from "./errors";

export interface Async<T> {
  value?: T;
  error?: string;
  loading: boolean;
  /** Loads again, and keeps the present value meanwhile. */
  reload(): void;
}

/**
 * Loads a value, and afresh whenever `inputs` change; an answer for inputs that have changed is dropped. A reload while
 * a load is under way waits for its answer, shows it, then loads once more, however many reloads came meanwhile: so
 * what shows is always the last answer, and a load slower than the reloads still ends in one. A load whose answer will
 * be dropped, as its inputs have changed or the component has gone, is told so by its signal.
 */
export function useAsync<T>(load: (signal: AbortSignal) => Promise<T>, inputs: unknown[] = []): Async<T> {
  const [state, setState] = useState<Omit<Async<T>, "reload">>({ loading: true });
  const [round, setRound] = useState(0);
  const loading = useRef(false);
  const again = useRef(false);

  useEffect(
    () => () => {
      again.current = false;
      setState({ loading: true });
    },
    inputs,
  );
  useEffect(() => {
    let wanted = true;
    let answered = false;
    const unwanted = new AbortController();
    loading.current = true;
    const settle = (answer: Omit<Async<T>, "reload" | "loading">) => {
      answered = true;
      if (!wanted) return;
      loading.current = false;
      setState({ ...answer, loading: again.current });
      if (again.current) setRound((previous) => previous + 1);
      again.current = false;
    };
    load(unwanted.signal).then(
      (value) => settle({ value }),
      (error) => settle({ error: errorText(error) }),
    );
    return () => {
      wanted = false;
      loading.current = false;
      if (!answered) unwanted.abort();
    };
  }, [...inputs, round]);

  function reload() {
    setState(({ value }) => ({ value, loading: true }));
    if (loading.current) again.current = true;
    else setRound((previous) => previous + 1);
  }

  return { ...state, reload };
}

/** Listens to an event of the back end while the component is mounted. */
export function useEvent<Name extends keyof api.Events>(name: Name, handler: (payload: api.Events[Name]) => void) {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => {
    const listening = api.listen(name, (payload) => latest.current(payload));
    return () => void listening.then((stop) => stop());
  }, [name]);
}

/**
 * Calls `leave` for Escape while the focus is within the element that `area` gives, or nowhere. Not while a dialog or
 * menu is open, which Escape closes first, nor when a control has used the key already.
 */
export function useEscape(area: () => Element | null | undefined, leave: () => void) {
  const latest = useRef({ area, leave });
  latest.current = { area, leave };
  // At once, since an effect would wait for the next frame, and a key pressed meanwhile would do nothing.
  useLayoutEffect(() => {
    function escape(event: KeyboardEvent) {
      if (event.key !== "Escape" || event.defaultPrevented || event.ctrlKey || event.altKey || event.shiftKey) return;
      const element = latest.current.area();
      const target = event.target as Node;
      if (!element || element.getClientRects().length === 0 || document.querySelector("dialog[open]")) return;
      if (target !== document.body && !element.contains(target)) return;
      event.preventDefault();
      latest.current.leave();
    }
    addEventListener("keydown", escape);
    return () => removeEventListener("keydown", escape);
  }, []);
}
