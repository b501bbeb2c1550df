/** Moves the focus among the enabled buttons of the event's element for the arrow keys, Home and End. */
export function moveFocus(event: KeyboardEvent, axis: "horizontal" | "vertical"): HTMLElement | undefined {
  const buttons = [...(event.currentTarget as Element).querySelectorAll<HTMLElement>("button:enabled")];
  const current = buttons.indexOf(document.activeElement as HTMLElement);
  const [back, forth] = axis === "horizontal" ? ["ArrowLeft", "ArrowRight"] : ["ArrowUp", "ArrowDown"];
  const index = { [back]: Math.max(current, 0) - 1, [forth]: current + 1, Home: 0, End: -1 }[event.key];
  if (index === undefined) return;

  event.preventDefault();
  const target = buttons.at(index % buttons.length);
  target?.focus();
  return target;
}
