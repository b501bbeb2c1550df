// Asks the agent, and waits for its answer's first screen.
const nextFrame = () => new Promise(requestAnimationFrame);
const field = () => document.querySelector('textarea[aria-label="Message"]');

async function until(condition) {
  while (!condition()) await nextFrame();
}

await until(field);
field().value = "Talk";
field().dispatchEvent(new Event("input", { bubbles: true }));
field().dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
await until(() => document.querySelector(".chat-transcript")?.textContent.includes("of an answer without end."));
return "talking";
